/*
 * Runs the file helpers against real files and checks both the answer of a call and what is on
 * disk afterwards. Most tests set up files with WriteWholeFile, make one change, and read the
 * result back with ReadWholeFile or one of the attribute and time queries, so a fault in those
 * basic helpers can show up in many tests at once. Failing calls are followed in many places by a
 * check that nothing was created, replaced or lost.
 */
#include "sys/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_folder.h"
#include "sys/file_time.h"

namespace vx {
namespace {

// GoogleTest builds a new fixture object for each test, so each one gets its own folder and may
// reuse names such as "folder" or "gone.txt" freely.
class FilesTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so no test works on paths below a
  // folder that was not made.
  void SetUp() override { ASSERT_TRUE(dir_.Valid()); }
  std::string At(const std::string& relative) const { return dir_ / relative; }
  test::TempFolder dir_;
};

// Each path is asked both questions, because a plain "something is there" check would answer yes
// for a file and a folder alike.
TEST_F(FilesTest, ExistenceTellsFilesFromFolders) {
  ASSERT_TRUE(WriteWholeFile(At("file.txt"), "x"));
  ASSERT_TRUE(CreateFolders(At("folder")));

  EXPECT_TRUE(FileExists(At("file.txt")));
  EXPECT_FALSE(FolderExists(At("file.txt")));
  EXPECT_TRUE(FolderExists(At("folder")));
  EXPECT_FALSE(FileExists(At("folder")));
  EXPECT_FALSE(FileExists(At("missing.txt")));
  EXPECT_FALSE(FolderExists(At("missing")));
}

TEST_F(FilesTest, OneLookUpTellsKindReadOnlyAndTime) {
  // The extra 1'234'567 ticks are a fraction of a second, so a look-up that rounded the time to
  // seconds would fail the comparison.
  const FileTime stamp = CivilToFileTime({2025, 3, 1, 9, 12, 33}) + 1'234'567;
  ASSERT_TRUE(WriteWholeFile(At("plain.txt"), "x"));
  ASSERT_TRUE(SetLastWriteTime(At("plain.txt"), stamp));
  ASSERT_TRUE(WriteWholeFile(At("locked.txt"), "x"));
  ASSERT_TRUE(SetReadOnly(At("locked.txt"), true));
  ASSERT_TRUE(CreateFolders(At("folder")));

  const std::optional<PathFacts> plain = LookUpPath(At("plain.txt"));
  ASSERT_TRUE(plain.has_value());
  EXPECT_FALSE(plain->Folder);
  EXPECT_FALSE(plain->ReadOnly);
  EXPECT_EQ(plain->LastWrite, stamp);
  const std::optional<PathFacts> locked = LookUpPath(At("locked.txt"));
  ASSERT_TRUE(locked.has_value());
  EXPECT_TRUE(locked->ReadOnly);
  const std::optional<PathFacts> folder = LookUpPath(At("folder"));
  ASSERT_TRUE(folder.has_value());
  EXPECT_TRUE(folder->Folder);
  EXPECT_FALSE(LookUpPath(At("missing.txt")).has_value());
  // A missing parent folder gives the same empty answer as a missing file.
  EXPECT_FALSE(LookUpPath(At("missing\\inner.txt")).has_value());
  ASSERT_TRUE(SetReadOnly(At("locked.txt"), false));
}

TEST_F(FilesTest, WholeFileRoundTripKeepsEveryByte) {
  // The NUL case passes its length of 5, since a string built from the bare literal would end at
  // the first NUL and be empty. The cases share one file, so the step from 8 bytes to 5 also shows
  // that a shorter write leaves no old tail.
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"line ends stay as written", "a\r\nb\nc\rd"},
      {"NUL and high bytes", std::string("\0\x01\xff\xb1\xbc", 5)},
      {"larger than one read", std::string(200000, 'z') + "end"},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(WriteWholeFile(At("data.bin"), bytes));
    const auto read = ReadWholeFile(At("data.bin"));
    // Checked on its own so that a failed read is not taken for the empty file of the first case.
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, bytes);
  }
}

TEST_F(FilesTest, WholeFileFailures) {
  ASSERT_TRUE(CreateFolders(At("folder")));
  EXPECT_FALSE(ReadWholeFile(At("missing.txt")).has_value());
  EXPECT_FALSE(ReadWholeFile(At("folder")).has_value());
  // WriteWholeFile does not create missing parent folders; CreateFolders has to come first.
  EXPECT_FALSE(WriteWholeFile(At("no\\such\\folder\\file.txt"), "x"));
  EXPECT_FALSE(WriteWholeFile(At("folder"), "x"));
}

TEST_F(FilesTest, RenameMovesButNeverReplaces) {
  ASSERT_TRUE(WriteWholeFile(At("from.txt"), "from"));
  ASSERT_TRUE(CreateFolders(At("sub")));
  // The target folder was made beforehand, and the move crosses from one folder into another.
  ASSERT_TRUE(RenameFile(At("from.txt"), At("sub\\to.txt")));
  EXPECT_FALSE(FileExists(At("from.txt")));
  EXPECT_EQ(ReadWholeFile(At("sub\\to.txt")).value_or(""), "from");

  // An existing destination stays untouched and so does the source.
  ASSERT_TRUE(WriteWholeFile(At("other.txt"), "other"));
  EXPECT_FALSE(RenameFile(At("other.txt"), At("sub\\to.txt")));
  EXPECT_EQ(ReadWholeFile(At("sub\\to.txt")).value_or(""), "from");
  EXPECT_EQ(ReadWholeFile(At("other.txt")).value_or(""), "other");

  // With no source the call fails and leaves no empty file under the new name.
  EXPECT_FALSE(RenameFile(At("missing.txt"), At("new.txt")));
  EXPECT_FALSE(FileExists(At("new.txt")));
}

TEST_F(FilesTest, CreateFoldersMakesParentsAndRefusesFilesInTheWay) {
  ASSERT_TRUE(WriteWholeFile(At("blocker"), "file"));
  struct Case {
    const char* name;
    const char* path;
    bool made;
  };
  // The order matters: "a\\b" counts as an existing folder because the row before it made it as a
  // parent of "a\\b\\c\\d".
  const Case cases[] = {
      {"several missing parents", "a\\b\\c\\d", true},
      {"existing folder", "a\\b", true},
      {"trailing separator", "e\\f\\", true},
      {"file of that name", "blocker", false},
      {"file in place of a parent", "blocker\\below", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CreateFolders(At(c.path)), c.made);
    // Checks the disk against the same flag, so a call cannot report success without a folder or
    // failure while leaving one.
    EXPECT_EQ(FolderExists(At(c.path)), c.made);
  }
  // The two refused rows must not have removed or replaced the file in their way.
  EXPECT_TRUE(FileExists(At("blocker")));
}

TEST_F(FilesTest, LastWriteTimeRoundTripsAtFullPrecision) {
  ASSERT_TRUE(WriteWholeFile(At("stamp.txt"), "x"));
  // A second has 10'000'000 ticks, so adding 9'999'999 stays one tick short of the next one. A
  // time rounded or stored more coarsely would come back different.
  const FileTime cases[] = {
      CivilToFileTime({2026, 12, 15, 4, 31, 14}),
      CivilToFileTime({2026, 12, 15, 4, 31, 14}) + 1,         // one tick
      CivilToFileTime({2001, 7, 1, 23, 59, 59}) + 9'999'999,  // just below the next second
      CivilToFileTime({1980, 1, 1, 0, 0, 2}) + 1'234'567,
      CivilToFileTime({2099, 2, 28, 12, 0, 0}) + 5'000'000,
  };
  for (const FileTime t : cases) {
    SCOPED_TRACE(t);
    ASSERT_TRUE(SetLastWriteTime(At("stamp.txt"), t));
    // Compared as an optional, so a failed query does not match a real time.
    EXPECT_EQ(GetLastWriteTime(At("stamp.txt")), std::optional<FileTime>(t));
  }
  EXPECT_EQ(ReadWholeFile(At("stamp.txt")).value_or(""), "x");
}

TEST_F(FilesTest, LastWriteTimeOfMissingFile) {
  EXPECT_FALSE(GetLastWriteTime(At("missing.txt")).has_value());
  // Setting a time must not create the file, which the next line confirms.
  EXPECT_FALSE(SetLastWriteTime(At("missing.txt"), CivilToFileTime({2020, 1, 1, 0, 0, 0})));
  EXPECT_FALSE(FileExists(At("missing.txt")));
}

TEST_F(FilesTest, DeleteRemovesOnlyFiles) {
  ASSERT_TRUE(WriteWholeFile(At("gone.txt"), "x"));
  ASSERT_TRUE(CreateFolders(At("folder")));
  EXPECT_TRUE(DeleteFileAt(At("gone.txt")));
  EXPECT_FALSE(FileExists(At("gone.txt")));
  // Deleting what is already gone counts as failure here; DeleteFileIfPresent is the variant that
  // accepts it.
  EXPECT_FALSE(DeleteFileAt(At("gone.txt")));
  EXPECT_FALSE(DeleteFileAt(At("folder")));
  EXPECT_TRUE(FolderExists(At("folder")));
}

TEST_F(FilesTest, DeleteIfPresentAcceptsNothingThereButNotAFolder) {
  ASSERT_TRUE(WriteWholeFile(At("gone.txt"), "x"));
  ASSERT_TRUE(CreateFolders(At("folder")));
  EXPECT_TRUE(DeleteFileIfPresent(At("gone.txt")));
  EXPECT_FALSE(FileExists(At("gone.txt")));
  EXPECT_TRUE(DeleteFileIfPresent(At("gone.txt")));
  // A missing parent folder also counts as nothing there, so the call succeeds.
  EXPECT_TRUE(DeleteFileIfPresent(At("no folder\\gone.txt")));
  // A folder is something present that was not removed, so this reports failure instead of
  // success.
  EXPECT_FALSE(DeleteFileIfPresent(At("folder")));
  EXPECT_TRUE(FolderExists(At("folder")));
}

TEST_F(FilesTest, ReplaceFileKeepsTheReplacedCopyUnderTheBackupName) {
  ASSERT_TRUE(WriteWholeFile(At("target.ora"), "old"));
  ASSERT_TRUE(WriteWholeFile(At("target.new"), "new"));
  // The arguments are the target, its replacement and the backup name. Afterwards the
  // replacement's own name is gone, as its file now stands under the target's name.
  ASSERT_TRUE(ReplaceFileWith(At("target.ora"), At("target.new"), At("target.bak")));
  EXPECT_EQ(ReadWholeFile(At("target.ora")).value_or(""), "new");
  EXPECT_EQ(ReadWholeFile(At("target.bak")).value_or(""), "old");
  EXPECT_FALSE(FileExists(At("target.new")));

  ASSERT_TRUE(WriteWholeFile(At("lonely.new"), "new"));
  // The target must already exist, unlike with MoveReplacing, which also moves to a free name.
  EXPECT_FALSE(ReplaceFileWith(At("no-target.ora"), At("lonely.new"), At("no-target.bak")));
  EXPECT_FALSE(ReplaceFileWith(At("target.ora"), At("missing.new"), At("other.bak")));
  EXPECT_EQ(ReadWholeFile(At("target.ora")).value_or(""), "new");
  // The refused call must leave the replacement file in place, so its content is not lost.
  EXPECT_EQ(ReadWholeFile(At("lonely.new")).value_or(""), "new");
}

TEST_F(FilesTest, MoveReplacingSwapsTheNameInOneStep) {
  const FileTime stamp = CivilToFileTime({2023, 4, 5, 6, 7, 0});
  ASSERT_TRUE(WriteWholeFile(At("target.dll"), "old"));
  ASSERT_TRUE(WriteWholeFile(At("staged.dll"), "new"));
  ASSERT_TRUE(SetLastWriteTime(At("staged.dll"), stamp));
  ASSERT_TRUE(MoveReplacing(At("staged.dll"), At("target.dll")));
  EXPECT_EQ(ReadWholeFile(At("target.dll")).value_or(""), "new");
  // The staged file's own time comes along with it, so a stamp set before the move need not be set
  // again.
  EXPECT_EQ(GetLastWriteTime(At("target.dll")), std::optional<FileTime>(stamp));
  EXPECT_FALSE(FileExists(At("staged.dll")));

  // Also to a free name; a missing source changes nothing.
  ASSERT_TRUE(MoveReplacing(At("target.dll"), At("moved.dll")));
  EXPECT_EQ(ReadWholeFile(At("moved.dll")).value_or(""), "new");
  // The target exists while the source does not, so this shows that the target is not given up
  // before the move can succeed.
  EXPECT_FALSE(MoveReplacing(At("missing.dll"), At("moved.dll")));
  EXPECT_EQ(ReadWholeFile(At("moved.dll")).value_or(""), "new");
}

TEST_F(FilesTest, HardLinkSharesTheFileUntilOneNameIsReplaced) {
  ASSERT_TRUE(WriteWholeFile(At("a.dll"), "old"));
  ASSERT_TRUE(CreateHardLinkAt(At("a.dll"), At("b.dll")));
  EXPECT_FALSE(CreateHardLinkAt(At("a.dll"), At("b.dll"))) << "an existing name is never replaced";
  EXPECT_FALSE(CreateHardLinkAt(At("missing.dll"), At("c.dll")));
  // One file behind two names: the attribute is shared too.
  ASSERT_TRUE(SetReadOnly(At("a.dll"), true));
  EXPECT_TRUE(IsReadOnly(At("b.dll")));
  // Cleared through the other name than the one it was set on, which shows the sharing works in
  // both directions.
  ASSERT_TRUE(SetReadOnly(At("b.dll"), false));
  EXPECT_FALSE(IsReadOnly(At("a.dll")));
  // Replacing one name leaves the other with the old content.
  ASSERT_TRUE(WriteWholeFile(At("a.new"), "new"));
  // The move gives the name a.dll to a different file instead of writing into the shared one, so
  // b.dll still leads to the old content. Writing into a.dll directly would have changed both.
  ASSERT_TRUE(MoveReplacing(At("a.new"), At("a.dll")));
  EXPECT_EQ(ReadWholeFile(At("a.dll")).value_or(""), "new");
  EXPECT_EQ(ReadWholeFile(At("b.dll")).value_or(""), "old");
}

TEST_F(FilesTest, CopyKeepsTimeAndDropsReadOnly) {
  const FileTime stamp = CivilToFileTime({2021, 12, 31, 23, 59, 0});
  // Ends in a NUL and a high byte after 150000 letters, so a copy that stopped at a NUL or after a
  // first block would differ.
  const std::string bytes = std::string(150000, 'c') + std::string("\0\xff", 2);
  ASSERT_TRUE(WriteWholeFile(At("source.bin"), bytes));
  ASSERT_TRUE(SetLastWriteTime(At("source.bin"), stamp));
  // Windows' own file copy carries the read-only attribute over, so the copy has to have it taken
  // off, while the source must keep it.
  ASSERT_TRUE(SetReadOnly(At("source.bin"), true));
  ASSERT_TRUE(CopyFileTo(At("source.bin"), At("copy.bin")));
  EXPECT_EQ(ReadWholeFile(At("copy.bin")).value_or(""), bytes);
  EXPECT_EQ(GetLastWriteTime(At("copy.bin")), std::optional<FileTime>(stamp));
  EXPECT_FALSE(IsReadOnly(At("copy.bin")));
  EXPECT_TRUE(IsReadOnly(At("source.bin")));

  ASSERT_TRUE(WriteWholeFile(At("taken.bin"), "taken"));
  // An existing destination is refused and keeps its content, as with RenameFile.
  EXPECT_FALSE(CopyFileTo(At("source.bin"), At("taken.bin")));
  EXPECT_EQ(ReadWholeFile(At("taken.bin")).value_or(""), "taken");
  EXPECT_FALSE(CopyFileTo(At("missing.bin"), At("new.bin")));
  EXPECT_FALSE(FileExists(At("new.bin")));
}

TEST_F(FilesTest, ReadOnlyAttributeOnAndOff) {
  ASSERT_TRUE(WriteWholeFile(At("ro.txt"), "x"));
  EXPECT_FALSE(IsReadOnly(At("ro.txt")));
  EXPECT_TRUE(SetReadOnly(At("ro.txt"), true));
  EXPECT_TRUE(IsReadOnly(At("ro.txt")));
  EXPECT_TRUE(SetReadOnly(At("ro.txt"), true)) << "setting it twice is no failure";
  EXPECT_TRUE(SetReadOnly(At("ro.txt"), false));
  EXPECT_FALSE(IsReadOnly(At("ro.txt")));
  // A missing file answers false too, so false does not prove that the file exists. SetReadOnly
  // does report the missing file as a failure.
  EXPECT_FALSE(IsReadOnly(At("missing.txt")));
  EXPECT_FALSE(SetReadOnly(At("missing.txt"), false));
}

TEST_F(FilesTest, FileNamesInListsFilesOnly) {
  ASSERT_TRUE(CreateFolders(At("list\\sub")));
  ASSERT_TRUE(WriteWholeFile(At("list\\a.txt"), "a"));
  ASSERT_TRUE(WriteWholeFile(At("list\\B.vxpart"), "b"));
  ASSERT_TRUE(WriteWholeFile(At("list\\sub\\deeper.txt"), "d"));
  std::vector<std::string> names = FileNamesIn(At("list"));
  // Sorted because the test relies on no listing order. The comparison is by byte value, so the
  // capital B (66) comes before the small a (97).
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"B.vxpart", "a.txt"}));
  EXPECT_TRUE(FileNamesIn(At("missing")).empty());
}

TEST_F(FilesTest, OutputFileStreamsAndTruncates) {
  ASSERT_TRUE(WriteWholeFile(At("out.bin"), std::string(1000, 'o')));
  OutputFile out;
  EXPECT_FALSE(out.IsOpen());
  // Writing with nothing open reports failure, so a caller can detect it from the result.
  EXPECT_FALSE(out.Write("x", 1));
  ASSERT_TRUE(out.Open(At("out.bin")));
  EXPECT_TRUE(out.IsOpen());
  std::string expected;
  for (int i = 0; i < 50; ++i) {
    // Each chunk is the number, that many NUL bytes and a bar: for 3 it is "3", three NULs and
    // "|", 5 bytes in all. The NULs show that Write goes by the given size and not by a
    // terminator.
    const std::string chunk = std::to_string(i) + std::string(static_cast<std::size_t>(i), '\0') + "|";
    ASSERT_TRUE(out.Write(chunk.data(), chunk.size()));
    expected += chunk;
  }
  EXPECT_TRUE(out.Close());
  EXPECT_FALSE(out.IsOpen());
  // A second Close reports failure, because there is no longer a file to close.
  EXPECT_FALSE(out.Close());
  EXPECT_EQ(ReadWholeFile(At("out.bin")).value_or(""), expected);
}

TEST_F(FilesTest, OutputFileStampSetOnTheOpenHandleOutlastsTheClose) {
  const FileTime stamp = CivilToFileTime({2024, 6, 1, 10, 20, 0});
  OutputFile out;
  EXPECT_FALSE(out.SetLastWriteTime(stamp)) << "nothing open";
  ASSERT_TRUE(out.Open(At("stamped.bin")));
  ASSERT_TRUE(out.Write("abc", 3));
  // Set through the open handle after the last write; the close must not put a newer time over it.
  EXPECT_TRUE(out.SetLastWriteTime(stamp));
  EXPECT_TRUE(out.Close());
  EXPECT_EQ(GetLastWriteTime(At("stamped.bin")), std::optional<FileTime>(stamp));
  EXPECT_EQ(ReadWholeFile(At("stamped.bin")).value_or(""), "abc");
}

TEST_F(FilesTest, OutputFileMoveHandsOverTheOpenFile) {
  OutputFile first;
  ASSERT_TRUE(first.Open(At("moved.bin")));
  ASSERT_TRUE(first.Write("ab", 2));
  OutputFile second(std::move(first));
  // The moved-from object is looked at on purpose: it must count as closed, so that two objects do
  // not both own the file.
  EXPECT_FALSE(first.IsOpen());
  ASSERT_TRUE(second.Write("cd", 2));

  OutputFile third;
  ASSERT_TRUE(third.Open(At("other.bin")));
  third = std::move(second);  // closes other.bin, takes moved.bin
  ASSERT_TRUE(third.Write("ef", 2));
  EXPECT_TRUE(third.Close());
  // The three pairs were written through three objects in turn, so the handle and its write
  // position both moved along.
  EXPECT_EQ(ReadWholeFile(At("moved.bin")).value_or(""), "abcdef");
  // The fallback "?" tells an unreadable file from the empty one expected here, which was opened
  // but not written to.
  EXPECT_EQ(ReadWholeFile(At("other.bin")).value_or("?"), "");
}

TEST_F(FilesTest, OutputFileOpenFailsWithoutFolder) {
  OutputFile out;
  // Open does not create the missing parent folder, and after the failure the object still counts
  // as closed.
  EXPECT_FALSE(out.Open(At("missing\\out.bin")));
  EXPECT_FALSE(out.IsOpen());
}

}  // namespace
}  // namespace vx
