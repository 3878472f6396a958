/*
 * Covers the small file that keeps the last accepted sequence number: where it lives, its exact
 * bytes, and how reading tells Missing, Valid and Corrupt apart. Every test but the path check
 * works on real files in a temporary folder.
 */
#include "trust/accepted_sequence.h"

#include <gtest/gtest.h>

#include "support/temp_folder.h"
#include "sys/files.h"

namespace vx {
namespace {

TEST(AcceptedSequence, LivesInTheStagingFolder) {
  EXPECT_EQ(AcceptedSequencePath("C:\\Apps\\Sales\\"), "C:\\Apps\\Sales\\Update\\vxupdate.sequence");
}

// The second write goes over an existing file and uses 2^64 - 1, the largest value the type can
// hold.
TEST(AcceptedSequence, WrittenValueReadsBackAndIsReplaced) {
  test::TempFolder folder;
  ASSERT_TRUE(folder.Valid());
  const std::string path = folder / "vxupdate.sequence";
  EXPECT_EQ(ReadAcceptedSequence(path).Kind, StoredSequence::State::Missing);

  ASSERT_TRUE(WriteAcceptedSequence(path, 20250301093000));
  StoredSequence stored = ReadAcceptedSequence(path);
  EXPECT_EQ(stored.Kind, StoredSequence::State::Valid);
  EXPECT_EQ(stored.Value, 20250301093000u);
  EXPECT_EQ(ReadWholeFile(path), std::optional<std::string>("vxupdate-accepted-sequence 20250301093000\n"));

  ASSERT_TRUE(WriteAcceptedSequence(path, 18446744073709551615u));
  stored = ReadAcceptedSequence(path);
  EXPECT_EQ(stored.Kind, StoredSequence::State::Valid);
  EXPECT_EQ(stored.Value, 18446744073709551615u);
  EXPECT_FALSE(FileExists(path + ".tmp")) << "the temporary copy must not stay behind";
}

// Only the tag, one blank, a number without leading zeros and a single line feed are accepted.
// 18446744073709551616 is 2^64, one too many, and must be reported as Corrupt instead of wrapping
// to 0.
TEST(AcceptedSequence, DamagedFileIsCorruptNotZero) {
  const char* bad[] = {
      "",
      "vxupdate-accepted-sequence \n",
      "vxupdate-accepted-sequence 12",  // cut short
      "vxupdate-accepted-sequence 012\n",
      "vxupdate-accepted-sequence  12\n",
      "vxupdate-accepted-sequence 12\r\n",
      "vxupdate-accepted-sequence 18446744073709551616\n",
      "vxupdate-accepted-sequence -1\n",
      "other-tag 12\n",
  };
  test::TempFolder folder;
  const std::string path = folder / "vxupdate.sequence";
  for (const char* bytes : bad) {
    ASSERT_TRUE(WriteWholeFile(path, bytes));
    EXPECT_EQ(ReadAcceptedSequence(path).Kind, StoredSequence::State::Corrupt) << bytes;
  }
  ASSERT_TRUE(DeleteFileAt(path));
  ASSERT_TRUE(CreateFolders(path));
  EXPECT_EQ(ReadAcceptedSequence(path).Kind, StoredSequence::State::Corrupt) << "a folder is no record";
}

// The writer does not create the folder it needs; it fails and leaves nothing behind.
TEST(AcceptedSequence, MissingFolderFailsWithoutLeftovers) {
  test::TempFolder folder;
  EXPECT_FALSE(WriteAcceptedSequence(folder / "Update\\vxupdate.sequence", 1));
  EXPECT_FALSE(FolderExists(folder / "Update"));
}

}  // namespace
}  // namespace vx
