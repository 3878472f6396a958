/*
 * Runs InstallFiles on a temporary application folder and checks where each copy ends up. New
 * copies wait under Update, move to the main folder, and push the copy they replace into Backup.
 * The list of entries decides what is taken, and Work.Results tells what was installed and whether
 * a new updater is waiting. Optional callbacks let a test cancel at a chosen entry or look at the
 * folder between steps.
 */
#include "worker/install_pass.h"

#include <gtest/gtest.h>

#include "support/worker_fixture.h"
#include "sys/files.h"

namespace vx {
namespace {

using test::TempAppDir;

// Done is the default because it is the only state the pass installs; tests name another state to
// show that an entry is left out.
UpdateEntry Entry(const std::string& name, EntryState state = EntryState::Done) {
  UpdateEntry entry;
  entry.Name = name;
  entry.State = state;
  return entry;
}

// Each test gets a new fixture object, and with it an empty folder and unused results and cancel
// state.
class InstallPass : public ::testing::Test {
 protected:
  void SetUp() override {
    state.Settings.AppDir = dir.AppDir();
    state.Settings.OwnName = "VxUpdate.exe";
  }
  TempAppDir dir;
  test::WorkerRun state;
};

TEST_F(InstallPass, NewFileMovesInWithoutBackup) {
  const FileTime stamp = CivilToFileTime({2024, 6, 1, 10, 20, 0});
  dir.Write("Update\\new.dll", "fetched", stamp);
  state.Work.Entries = {Entry("new.dll")};
  InstallFiles(state.Settings, state.Work, state.Cancel);
  EXPECT_EQ(dir.Read("new.dll"), "fetched");
  EXPECT_EQ(GetLastWriteTime(dir.Path("new.dll")), stamp);
  // The only file left is the installed one, so the staged copy was moved and neither a backup nor
  // a journal remains.
  EXPECT_EQ(dir.ListFiles(), std::vector<std::string>{"new.dll"});
}

// The step callback checks the order of the moves: "current" has to be in Backup before a.dll is
// replaced, and "fetched" has to stay under Update until it is in place. A kill between two steps
// then loses neither text.
TEST_F(InstallPass, ExistingFileBecomesBackupReplacingTheOldOne) {
  const FileTime stamp = CivilToFileTime({2024, 6, 1, 10, 20, 0});
  dir.Write("a.dll", "current");
  dir.Write("Backup\\a.dll", "older");
  dir.Write("Update\\a.dll", "fetched", stamp);
  dir.Write("VxUpdate.ini", "old settings");
  dir.Write("Update\\VxUpdate.ini", "new settings");
  state.Work.Entries = {Entry("a.dll"), Entry("VxUpdate.ini")};
  int moves = 0;
  InstallFiles(state.Settings, state.Work, state.Cancel, {}, [&] {
    // At every step a.dll is whole in place, and neither copy is lost.
    ++moves;
    EXPECT_TRUE(dir.Read("a.dll") == "current" || dir.Read("a.dll") == "fetched");
    EXPECT_TRUE(dir.Read("a.dll") == "current" || dir.Read("Backup\\a.dll") == "current");
    EXPECT_TRUE(dir.Read("a.dll") == "fetched" || dir.Read("Update\\a.dll") == "fetched");
    EXPECT_TRUE(dir.Read("Backup\\a.dll") == "older" || dir.Read("Backup\\a.dll") == "current")
        << "the backup name never holds a half-made copy";
  });
  // Shows that the callback ran at all, since the checks inside it would otherwise be skipped
  // unnoticed.
  EXPECT_GT(moves, 0);
  EXPECT_EQ(dir.Read("a.dll"), "fetched");
  EXPECT_EQ(dir.Read("Backup\\a.dll"), "current");
  EXPECT_EQ(GetLastWriteTime(dir.Path("a.dll")), stamp);
  EXPECT_EQ(dir.Read("VxUpdate.ini"), "new settings");
  EXPECT_EQ(dir.Read("Backup\\VxUpdate.ini"), "old settings");
  EXPECT_FALSE(dir.Exists("Update\\a.dll"));
  EXPECT_FALSE(state.Work.Results.SelfUpdate);
  EXPECT_EQ(state.Work.Results.InstalledNames, (std::vector<std::string>{"a.dll", "VxUpdate.ini"}));
  EXPECT_EQ(dir.ListFiles(),
            (std::vector<std::string>{"Backup\\VxUpdate.ini", "Backup\\a.dll", "VxUpdate.ini", "a.dll"}));
}

TEST_F(InstallPass, ReadOnlyTargetIsUpdatedTwiceInARow) {
  // The attribute stays with the copy as it was served; the updater's own
  // copies (the backup) lose it, so the next install can replace them.
  const FileTime first = CivilToFileTime({2024, 6, 1, 10, 20, 0});
  const FileTime second = CivilToFileTime({2024, 7, 1, 10, 20, 0});
  dir.Write("ro.dll", "version 1");
  ASSERT_TRUE(SetReadOnly(dir.Path("ro.dll"), true));
  dir.Write("Backup\\ro.dll", "version 0");
  // The backup to be replaced is read-only as well, so the pass has to get past the attribute on
  // both names.
  ASSERT_TRUE(SetReadOnly(dir.Path("Backup\\ro.dll"), true));
  state.Work.Entries = {Entry("ro.dll")};

  dir.Write("Update\\ro.dll", "version 2", first);
  InstallFiles(state.Settings, state.Work, state.Cancel);
  EXPECT_EQ(dir.Read("ro.dll"), "version 2");
  EXPECT_EQ(dir.Read("Backup\\ro.dll"), "version 1");
  EXPECT_EQ(GetLastWriteTime(dir.Path("ro.dll")), first);
  EXPECT_FALSE(IsReadOnly(dir.Path("Backup\\ro.dll")));

  // Set again because the copy just installed came from a staged file without the attribute; the
  // second round thus starts from a read-only target too.
  ASSERT_TRUE(SetReadOnly(dir.Path("ro.dll"), true));
  dir.Write("Update\\ro.dll", "version 3", second);
  InstallFiles(state.Settings, state.Work, state.Cancel);
  EXPECT_EQ(dir.Read("ro.dll"), "version 3");
  EXPECT_EQ(dir.Read("Backup\\ro.dll"), "version 2");
  EXPECT_EQ(GetLastWriteTime(dir.Path("ro.dll")), second);
  // The name appears twice because a second pass adds to the results and does not clear them.
  EXPECT_EQ(state.Work.Results.InstalledNames, (std::vector<std::string>{"ro.dll", "ro.dll"}));
  EXPECT_EQ(dir.ListFiles(), (std::vector<std::string>{"Backup\\ro.dll", "ro.dll"}));
}

// The entry is spelled unlike OwnName, so the match must ignore case. A running executable is not
// replaced by this pass; SelfUpdate only records that a newer one is staged.
TEST_F(InstallPass, OwnExecutableStaysStagedAndSetsSelfUpdate) {
  dir.Write("VxUpdate.exe", "running");
  dir.Write("Update\\VXUPDATE.EXE", "newer updater");
  state.Work.Entries = {Entry("VXUPDATE.EXE")};
  InstallFiles(state.Settings, state.Work, state.Cancel);
  EXPECT_TRUE(state.Work.Results.SelfUpdate);
  EXPECT_EQ(dir.Read("VxUpdate.exe"), "running");
  EXPECT_EQ(dir.Read("Update\\VXUPDATE.EXE"), "newer updater");
  EXPECT_FALSE(dir.Exists("Backup\\VxUpdate.exe"));
}

// Both files have a staged copy, so it is their state alone that keeps them out.
TEST_F(InstallPass, OnlyDoneEntriesAreInstalled) {
  dir.Write("Update\\p.dll", "staged earlier, not fetched now");
  dir.Write("Update\\s.dll", "staged by an earlier run");
  state.Work.Entries = {Entry("p.dll", EntryState::Pending), Entry("s.dll", EntryState::Skipped)};
  InstallFiles(state.Settings, state.Work, state.Cancel);
  EXPECT_FALSE(dir.Exists("p.dll"));
  EXPECT_FALSE(dir.Exists("s.dll"));
}

// The missing staged copy has to be noticed before any backup is made, or "older" would be
// overwritten for an install that cannot happen. The pass then goes on to b.dll and reports only
// that one.
TEST_F(InstallPass, MissingStagedCopyLeavesTheCurrentOneInPlace) {
  dir.Write("a.dll", "current");
  dir.Write("Backup\\a.dll", "older");
  dir.Write("Update\\b.dll", "fetched b");
  state.Work.Entries = {Entry("a.dll"), Entry("b.dll")};
  InstallFiles(state.Settings, state.Work, state.Cancel);
  EXPECT_EQ(dir.Read("a.dll"), "current");
  EXPECT_EQ(dir.Read("Backup\\a.dll"), "older");
  EXPECT_EQ(dir.Read("b.dll"), "fetched b");
  EXPECT_EQ(state.Work.Results.InstalledNames, std::vector<std::string>{"b.dll"});
}

// The callback runs before its entry is handled, and a cancel made there already stops that entry.
// With StopBefore 1, a.dll is installed but SelfUpdate stays false; with 3, the own executable has
// been noted and b.dll stays out.
TEST_F(InstallPass, StopsAtTheFirstDoneEntryAfterCancel) {
  struct CancelCase {
    int StopBefore;  // index of the Done entry at which the cancel request is found
    bool AInstalled;
    bool SelfUpdate;
    bool BInstalled;
  };
  // Entry 1 is the updater's own executable, entry 2 is Skipped.
  const CancelCase cases[] = {
      {0, false, false, false},
      {1, true, false, false},
      {3, true, true, false},
      {-1, true, true, true},
  };
  for (const CancelCase& c : cases) {
    // A new folder for each case, because an install uses up the staged copies.
    TempAppDir fresh;
    test::WorkerRun run;
    run.Settings.AppDir = fresh.AppDir();
    run.Settings.OwnName = "VxUpdate.exe";
    for (const char* name : {"a.dll", "VxUpdate.exe", "x.dll", "b.dll"}) {
      fresh.Write(std::string("Update\\") + name, name);
    }
    run.Work.Entries = {Entry("a.dll"), Entry("vxupdate.EXE"), Entry("x.dll", EntryState::Skipped),
                        Entry("b.dll")};
    InstallFiles(run.Settings, run.Work, run.Cancel, [&](std::size_t index) {
      // The cast keeps the comparison signed, so -1 matches no index and that case runs to the end
      // without a cancel.
      if (static_cast<int>(index) == c.StopBefore) run.Cancel.Request();
    });
    EXPECT_EQ(fresh.Exists("a.dll"), c.AInstalled) << c.StopBefore;
    EXPECT_EQ(run.Work.Results.SelfUpdate, c.SelfUpdate) << c.StopBefore;
    EXPECT_EQ(fresh.Exists("b.dll"), c.BInstalled) << c.StopBefore;
    EXPECT_FALSE(fresh.Exists("x.dll"));
    EXPECT_TRUE(fresh.Exists("Update\\VxUpdate.exe"));
  }
}

// The request is made before the call and no callback is passed, so the pass must find it by
// itself at the first entry. The waiting updater is not reported either, which keeps a cancelled
// run from leading to a self-update.
TEST_F(InstallPass, AbortedBeforeThePassInstallsNothing) {
  dir.Write("a.dll", "current");
  dir.Write("Update\\a.dll", "fetched");
  dir.Write("Update\\VxUpdate.exe", "newer");
  state.Work.Entries = {Entry("a.dll"), Entry("VxUpdate.exe")};
  state.Cancel.Request();
  InstallFiles(state.Settings, state.Work, state.Cancel);
  EXPECT_EQ(dir.Read("a.dll"), "current");
  EXPECT_FALSE(dir.Exists("Backup\\a.dll"));
  EXPECT_FALSE(state.Work.Results.SelfUpdate);
}

}  // namespace
}  // namespace vx
