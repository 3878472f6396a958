#include "sys/mapped_file.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "support/temp_folder.h"
#include "sys/files.h"

namespace vx {
namespace {

std::string Text(const MappedFile& file) { return std::string(file.begin(), file.end()); }

TEST(MappedFile, OutcomesByFileAndCap) {
  test::TempFolder dir;
  ASSERT_TRUE(dir.Valid());
  const std::string body(300 * 1024 + 7, 'x');  // not a whole number of pages
  ASSERT_TRUE(WriteWholeFile(dir / "body.bin", body));
  ASSERT_TRUE(WriteWholeFile(dir / "empty.bin", ""));
  ASSERT_TRUE(CreateFolders(dir / "folder"));
  struct Case {
    const char* Name;
    std::uint64_t Cap;
    CappedRead Outcome;
    std::string Bytes;
  } const cases[] = {
      {"body.bin", body.size(), CappedRead::Read, body},
      {"body.bin", body.size() - 1, CappedRead::TooLarge, ""},
      {"empty.bin", 0, CappedRead::Read, ""},
      {"missing.bin", 1000, CappedRead::Unreadable, ""},
      {"folder", 1000, CappedRead::Unreadable, ""},
  };
  for (const Case& c : cases) {
    MappedFile file;
    EXPECT_EQ(MapFileWithin(dir / c.Name, c.Cap, file), c.Outcome) << c.Name << " cap " << c.Cap;
    EXPECT_EQ(file.size(), c.Bytes.size()) << c.Name;
    EXPECT_TRUE(Text(file) == c.Bytes) << c.Name;
  }
}

// The view is the owner's alone: a moved-from mapping is empty, a replaced
// one is released, and a file mapped again after a refusal is empty.
TEST(MappedFile, MovesAndReuse) {
  test::TempFolder dir;
  ASSERT_TRUE(dir.Valid());
  ASSERT_TRUE(WriteWholeFile(dir / "a.bin", "first"));
  ASSERT_TRUE(WriteWholeFile(dir / "b.bin", "second"));
  MappedFile a;
  ASSERT_EQ(MapFileWithin(dir / "a.bin", 100, a), CappedRead::Read);
  MappedFile moved(std::move(a));
  EXPECT_TRUE(a.empty());
  EXPECT_EQ(Text(moved), "first");
  MappedFile b;
  ASSERT_EQ(MapFileWithin(dir / "b.bin", 100, b), CappedRead::Read);
  moved = std::move(b);
  EXPECT_EQ(Text(moved), "second");
  EXPECT_EQ(MapFileWithin(dir / "a.bin", 2, moved), CappedRead::TooLarge);
  EXPECT_TRUE(moved.empty());
  // Released views leave the files free to be replaced.
  EXPECT_TRUE(WriteWholeFile(dir / "a.bin", "third"));
  EXPECT_TRUE(WriteWholeFile(dir / "b.bin", "fourth"));
}

}  // namespace
}  // namespace vx
