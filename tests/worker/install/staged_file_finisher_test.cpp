/*
 * Hands received files, still open, to a StagedFileFinisher and checks what lies under the staged
 * names once Wait has returned. Received builds each file on its partial path with a fixed time
 * stamp. Wait and Failed report the outcome for all files handed over, so the folder shows which
 * of them got through.
 */
#include "worker/install/staged_file_finisher.h"

#include <gtest/gtest.h>

#include <string>

#include "core/app_paths.h"
#include "support/worker_fixture.h"
#include "sys/files.h"
#include "sys/local_time.h"

namespace vx {
namespace {

using test::TempAppDir;

const FileTime kStamp = CivilToFileTime({2024, 6, 1, 10, 20, 0});

// A received file as the download pass hands it over: open, written, not flushed.
ReceivedFile Received(const TempAppDir& dir, const std::string& name, const std::string& bytes) {
  ReceivedFile file;
  file.Partial = paths::Partial(dir.AppDir(), name);
  file.Staged = paths::Staged(dir.AppDir(), name);
  file.Name = name;
  file.Stamp = kStamp;
  // The folder must exist before the partial file can be opened in it.
  EXPECT_TRUE(CreateFolders(paths::ReceivingFolder(dir.AppDir())));
  EXPECT_TRUE(file.File.Open(file.Partial));
  EXPECT_TRUE(file.File.Write(bytes.data(), bytes.size()));
  return file;
}

TEST(StagedFileFinisher, MoreFilesThanMayWaitAllEndOnTheirStagedNamesWithTheirTimes) {
  TempAppDir dir;
  // Three times the waiting limit plus one, so a limit of 4 would give 13 files, more than can
  // wait at once.
  const std::size_t count = StagedFileFinisher::kMaxWaiting * 3 + 1;
  {
    StagedFileFinisher finisher;
    for (std::size_t i = 0; i < count; ++i) {
      finisher.HandOver(Received(dir, "f" + std::to_string(i) + ".bin", "bytes of " + std::to_string(i)));
    }
    EXPECT_TRUE(finisher.Wait());
    EXPECT_FALSE(finisher.Failed());
  }
  for (std::size_t i = 0; i < count; ++i) {
    const std::string name = "f" + std::to_string(i) + ".bin";
    EXPECT_EQ(dir.Read("Update\\" + name), "bytes of " + std::to_string(i)) << name;
    EXPECT_EQ(GetLastWriteTime(dir.Path("Update\\" + name)), kStamp) << name;
  }
  // Each file should leave exactly one name, so a partial file left over would raise the count.
  EXPECT_EQ(dir.ListFiles().size(), count) << "no partial file left";
}

TEST(StagedFileFinisher, EarlierStagedCopyIsReplacedAndAMissingStampLeavesTheTimeAlone) {
  TempAppDir dir;
  dir.Write("Update\\a.bin", "older copy");
  StagedFileFinisher finisher;
  ReceivedFile file = Received(dir, "a.bin", "new copy");
  // Without a stamp the file keeps the time of its writing just now, which cannot equal kStamp in
  // 2024.
  file.Stamp.reset();
  finisher.HandOver(std::move(file));
  EXPECT_TRUE(finisher.Wait());
  EXPECT_EQ(dir.Read("Update\\a.bin"), "new copy");
  EXPECT_NE(GetLastWriteTime(dir.Path("Update\\a.bin")), kStamp);
}

// The failing file stands between two good ones: its failure must neither stop c.bin nor be
// forgotten when c.bin succeeds.
TEST(StagedFileFinisher, AStagedNameThatCannotBeTakenFailsAndLeavesNoPartialFile) {
  TempAppDir dir;
  // A folder with a file in it holds the staged name: neither renamed over nor deleted.
  ASSERT_TRUE(CreateFolders(dir.Path("Update\\b.bin\\")));
  dir.Write("Update\\b.bin\\inside.txt", "x");
  StagedFileFinisher finisher;
  finisher.HandOver(Received(dir, "a.bin", "first"));
  finisher.HandOver(Received(dir, "b.bin", "second"));
  finisher.HandOver(Received(dir, "c.bin", "third"));
  EXPECT_FALSE(finisher.Wait());
  EXPECT_TRUE(finisher.Failed());
  EXPECT_EQ(dir.Read("Update\\a.bin"), "first");
  EXPECT_FALSE(FileExists(paths::Partial(dir.AppDir(), "b.bin")));
  EXPECT_EQ(dir.Read("Update\\b.bin\\inside.txt"), "x");
  EXPECT_EQ(dir.Read("Update\\c.bin"), "third") << "a later file is still finished";
}

}  // namespace
}  // namespace vx
