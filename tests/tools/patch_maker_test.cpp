// The publisher's side of patches: the rule that lists a patch, and the
// make-patch command on real files.
#include "publication/patch_maker.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <sstream>

#include "support/temp_folder.h"
#include "sys/files.h"
#include "trust/patch_format.h"

namespace vx::publish {
namespace {

TEST(PatchListing, OnlyWhenStrictlyUnderTheShare) {
  struct Case {
    std::uint64_t patch;
    std::uint64_t full;
    int share;
    bool listed;
  };
  constexpr std::uint64_t kMax = UINT64_MAX;
  const Case cases[] = {
      {49, 100, 50, true},
      {50, 100, 50, false},  // exactly half: the full object is as good
      {51, 100, 50, false},
      {1, 3, 50, true},   // 1/3
      {2, 3, 50, false},  // 2/3
      {0, 0, 50, false},  // an empty file needs no patch
      {0, 1, 50, true},
      {kMax / 2 - 1, kMax, 50, true},  // no overflow near the top
      {kMax / 2 + 1, kMax, 50, false},
      {kMax, kMax, 50, false},
      {99, 100, 100, true},
      {100, 100, 100, false},
      {0, 100, 0, false},  // a share of 0 lists nothing
      {10, 100, 11, true},
      {11, 100, 11, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PatchWorthListing(c.patch, c.full, c.share), c.listed)
        << c.patch << " of " << c.full << " at " << c.share << "%";
  }
  EXPECT_EQ(kPatchListingSharePercent, 50);
}

std::string RandomText(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  return bytes;
}

struct ToolRun {
  int code = -1;
  std::string out;
  std::string err;
};

ToolRun MakePatchCommand(const std::vector<std::string>& args) {
  std::ostringstream out;
  std::ostringstream err;
  ToolRun run;
  run.code = RunMakePatch(args, out, err);
  run.out = out.str();
  run.err = err.str();
  return run;
}

TEST(MakePatchCommand, SizesAndTheListingDecision) {
  test::TempFolder folder;
  ASSERT_TRUE(folder.Valid());
  const std::string old = RandomText(200000, 1);
  std::string changed = old;
  changed.replace(1000, 500, RandomText(500, 2));
  ASSERT_TRUE(WriteWholeFile(folder / "old.exe", old));
  ASSERT_TRUE(WriteWholeFile(folder / "new.exe", changed));
  ASSERT_TRUE(WriteWholeFile(folder / "other.exe", RandomText(200000, 3)));

  const ToolRun small = MakePatchCommand({folder / "old.exe", folder / "new.exe", folder / "p1"});
  EXPECT_EQ(small.code, 0) << small.err;
  EXPECT_NE(small.out.find("for 200000 bytes (listed)"), std::string::npos) << small.out;
  const auto patch = ReadWholeFile(folder / "p1");
  ASSERT_TRUE(patch);
  EXPECT_LT(patch->size(), 1000u);  // the 500 new bytes and references to the old file

  // Nothing in common: the patch is as large as the file and not listed.
  const ToolRun unrelated = MakePatchCommand({folder / "old.exe", folder / "other.exe", folder / "p2"});
  EXPECT_EQ(unrelated.code, 0) << unrelated.err;
  EXPECT_NE(unrelated.out.find("not listed"), std::string::npos) << unrelated.out;
}

TEST(MakePatchCommand, Refusals) {
  test::TempFolder folder;
  ASSERT_TRUE(folder.Valid());
  ASSERT_TRUE(WriteWholeFile(folder / "new.exe", "MZ"));
  EXPECT_EQ(MakePatchCommand({folder / "new.exe", folder / "p"}).code, 2);

  const ToolRun missing = MakePatchCommand({folder / "missing.exe", folder / "new.exe", folder / "p"});
  EXPECT_EQ(missing.code, 1);
  EXPECT_NE(missing.err.find("missing.exe"), std::string::npos) << missing.err;
  EXPECT_FALSE(FileExists(folder / "p"));

  // A base over the cap desks accept (sparse: nothing is written to disk).
  ASSERT_TRUE(WriteWholeFile(folder / "huge.dat", ""));
  std::filesystem::resize_file(folder.NativePath() / "huge.dat", kPatchBaseCap + 1);
  const PatchResult huge = MakePatchFile(folder / "huge.dat", folder / "new.exe", folder / "p");
  EXPECT_EQ(huge.Outcome, PatchMaking::BaseTooLarge);
  EXPECT_FALSE(FileExists(folder / "p"));

  const PatchResult unwritable =
      MakePatchFile(folder / "new.exe", folder / "new.exe", folder / "no\\such\\p");
  EXPECT_EQ(unwritable.Outcome, PatchMaking::WriteFailed);
}

}  // namespace
}  // namespace vx::publish
