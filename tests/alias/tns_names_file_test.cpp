// Rewriting the alias file through a temporary copy and a backup name: every
// way the swap can fail leaves one complete copy, and nothing is deleted
// while it is the last one.
#include "alias/tns_names_file.h"

#include <gtest/gtest.h>

#include <string>

#include "support/temp_folder.h"
#include "sys/files.h"

namespace vx {
namespace {

class AliasFileRewrite : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.Valid()); }
  std::string File() const { return dir_ / "TNSNames.ora"; }
  std::string Read(const std::string& path) const { return ReadWholeFile(path).value_or("<missing>"); }
  test::TempFolder dir_;
};

// Stand-ins for ReplaceFile's failures, each leaving the copies where the
// system documents it leaves them.
bool FailsLeavingBothNames(const std::string&, const std::string&, const std::string&) { return false; }
// Error 1177: the replaced file went to the backup name, the replacement stayed.
bool FailsAfterMovingTheTarget(const std::string& target, const std::string&, const std::string& backup) {
  RenameFile(target, backup);
  return false;
}

TEST_F(AliasFileRewrite, SwapKeepsNoBackupOrTemporaryCopy) {
  ASSERT_TRUE(WriteWholeFile(File(), "old"));
  ASSERT_TRUE(WriteWholeFile(AliasFileBackup(File()), "stale backup of an earlier failure"));
  EXPECT_TRUE(RewriteAliasFile(File(), "old+entry", true, ReplaceFileWith));
  EXPECT_EQ(Read(File()), "old+entry");
  EXPECT_FALSE(FileExists(AliasFileBackup(File())));
  EXPECT_FALSE(FileExists(AliasFileTemporary(File())));

  ASSERT_TRUE(DeleteFileAt(File()));
  EXPECT_TRUE(RewriteAliasFile(File(), "entry only", false, ReplaceFileWith));
  EXPECT_EQ(Read(File()), "entry only");
}

TEST_F(AliasFileRewrite, FailedSwapWithTheFileInPlaceCleansUp) {
  ASSERT_TRUE(WriteWholeFile(File(), "old"));
  EXPECT_FALSE(RewriteAliasFile(File(), "old+entry", true, FailsLeavingBothNames));
  EXPECT_EQ(Read(File()), "old");
  EXPECT_FALSE(FileExists(AliasFileBackup(File())));
  EXPECT_FALSE(FileExists(AliasFileTemporary(File())));
}

TEST_F(AliasFileRewrite, FileLeftUnderTheBackupNameComesBack) {
  ASSERT_TRUE(WriteWholeFile(File(), "old"));
  EXPECT_FALSE(RewriteAliasFile(File(), "old+entry", true, FailsAfterMovingTheTarget));
  EXPECT_EQ(Read(File()), "old");
  EXPECT_FALSE(FileExists(AliasFileTemporary(File())));
}

TEST_F(AliasFileRewrite, CopiesThatCannotComeBackAreNeverDeleted) {
  ASSERT_TRUE(WriteWholeFile(File(), "old"));
  // The file goes to the backup name, then something takes its name (here a
  // folder): neither copy can be put in its place.
  const ReplaceStep movesThenBlocks = [](const std::string& target, const std::string&,
                                         const std::string& backup) {
    RenameFile(target, backup);
    CreateFolders(target);
    return false;
  };
  EXPECT_FALSE(RewriteAliasFile(File(), "old+entry", true, movesThenBlocks));
  // Neither copy was deleted: the old one under the backup name, the new
  // one under the temporary name.
  EXPECT_EQ(Read(AliasFileBackup(File())), "old");
  EXPECT_EQ(Read(AliasFileTemporary(File())), "old+entry");
}

TEST_F(AliasFileRewrite, RestoreAtStartPutsTheBackupBack) {
  ASSERT_TRUE(WriteWholeFile(AliasFileBackup(File()), "old"));
  EXPECT_TRUE(RestoreAliasFile(File()));
  EXPECT_EQ(Read(File()), "old");
  EXPECT_FALSE(FileExists(AliasFileBackup(File())));
  // Nothing to do: the file in place, or no file at all.
  EXPECT_TRUE(RestoreAliasFile(File()));
  EXPECT_TRUE(RestoreAliasFile(dir_ / "other.ora"));
  // A backup beside an existing file is left for the next rewrite to clear.
  ASSERT_TRUE(WriteWholeFile(AliasFileBackup(File()), "older"));
  EXPECT_TRUE(RestoreAliasFile(File()));
  EXPECT_EQ(Read(File()), "old");
}

}  // namespace
}  // namespace vx
