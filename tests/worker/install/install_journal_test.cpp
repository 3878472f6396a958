// The install journal and the recovery at start: a pass cut short at any
// point leaves every target whole, and the next start completes it without
// the server.
#include "worker/install/install_journal.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/app_paths.h"
#include "support/worker_fixture.h"
#include "sys/files.h"
#include "worker/install_pass.h"

namespace vx {
namespace {

using test::DoneEntry;
using test::TempAppDir;

// What a target holds before and after the pass. The two texts differ for each target, so reading
// a file tells which copy is in place.
struct Versions {
  std::string Old;  // "" when the folder had no copy
  std::string New;
};

// The map iterates in byte order of the names, with upper case before lower case, which is not the
// order of the entries in PrepareState. Checks that loop over it must not rely on the install
// order.
const std::map<std::string, Versions>& Targets() {
  static const std::map<std::string, Versions> targets = {
      {"a.dll", {"old a", "new a"}},
      {"Main.exe", {"old main", "new main"}},
      {"VxUpdate.ini", {"old settings", "new settings"}},
      {"fresh.txt", {"", "new fresh"}},
  };
  return targets;
}

// Builds the folder as a finished download leaves it: old copies in place, new ones under Update
// with the given write time. A target with an empty Old, here fresh.txt, gets only its staged
// copy.
void LayOut(const TempAppDir& dir, FileTime stamp) {
  for (const auto& [name, v] : Targets()) {
    if (!v.Old.empty()) dir.Write(name, v.Old);
    dir.Write("Update\\" + name, v.New, stamp);
  }
  // An earlier backup is already there, so the pass has to replace it: later checks expect "old a"
  // here and not "older a".
  dir.Write("Backup\\a.dll", "older a");
  // Read-only as some files arrive: it must not make a difference.
  ASSERT_TRUE(SetReadOnly(dir.Path("Main.exe"), true));
}

// The order of the entries matters: the cancel test stops at index 3, which is VxUpdate.ini, after
// a.dll, the own executable and Main.exe.
void PrepareState(test::WorkerRun& state, const TempAppDir& dir) {
  state.Settings.AppDir = dir.AppDir();
  state.Settings.OwnName = "VxUpdate.exe";
  // The own executable among them is never touched by the pass.
  state.Work.Entries = {DoneEntry("a.dll"), DoneEntry("VxUpdate.exe"), DoneEntry("Main.exe"),
                        DoneEntry("VxUpdate.ini"), DoneEntry("fresh.txt")};
}

// The step callback freezes the folder at each step of one running pass, and recovery is run on
// that copy. One pass thus covers every point of interruption that the callback reports.
TEST(InstallInterrupted, EveryStepLeavesWholeFilesAndAStartCompletesThePass) {
  const FileTime stamp = CivilToFileTime({2024, 6, 1, 10, 20, 0});
  TempAppDir dir;
  LayOut(dir, stamp);
  dir.Write("Update\\VxUpdate.exe", "new updater");
  test::WorkerRun state;
  PrepareState(state, dir);
  int steps = 0;
  InstallFiles(state.Settings, state.Work, state.Cancel, {}, [&] {
    ++steps;
    // What a kill at this instant leaves behind.
    TempAppDir killed;
    // Recovery works on the copy, so the pass in dir goes on undisturbed. The copy has to keep the
    // write times, since the stamp is checked after recovery.
    dir.CopyTo(killed);
    for (const auto& [name, v] : Targets()) {
      const auto now = killed.Read(name);
      if (!v.Old.empty()) {
        EXPECT_TRUE(now == v.Old || now == v.New) << name << " at step " << steps;
      } else {
        // A target without an old copy may be absent, but once its name exists it must hold the
        // full new text.
        EXPECT_TRUE(!now || now == v.New) << name << " at step " << steps;
      }
    }
    // The journal must be there from the first reported step to the last, or a kill in between
    // would leave a start with nothing to complete from.
    ASSERT_TRUE(killed.Exists("Update\\install.vxjournal")) << "step " << steps;

    // The next start, with no server: the pass is completed.
    const std::vector<std::string> completed = RecoverInterruptedInstall(killed.AppDir(), "VxUpdate.exe");
    for (const auto& [name, v] : Targets()) {
      EXPECT_EQ(killed.Read(name), v.New) << name << " after recovery from step " << steps;
      EXPECT_EQ(GetLastWriteTime(killed.Path(name)), std::optional<FileTime>(stamp)) << name;
      if (!v.Old.empty()) {
        // The backup must be the copy from before the interrupted pass, whichever step was cut.
        // For a.dll this also shows that recovery does not leave the older backup behind or back
        // up the new copy.
        EXPECT_EQ(killed.Read("Backup\\" + name), v.Old) << name << ", step " << steps;
      }
    }
    // Main.exe was read-only when it was backed up; a backup that kept the attribute could get in
    // the way of the next replacement.
    EXPECT_FALSE(IsReadOnly(killed.Path("Backup\\Main.exe")));
    EXPECT_EQ(killed.Read("VxUpdate.exe"), std::nullopt) << "the own executable is never installed here";
    EXPECT_EQ(killed.Read("Update\\VxUpdate.exe"), "new updater");
    for (const std::string& name : killed.ListFiles()) {
      // The lower-case ".vx" matches both ".vxjournal" and ".vxpart", but not the "VxUpdate"
      // names, so it finds just the working files.
      EXPECT_EQ(name.find(".vx"), std::string::npos)
          << name << " left behind after recovery from step " << steps;
    }
    // Only membership is checked, because the number of names depends on the step: the later the
    // kill, the fewer files are left to complete.
    for (const std::string& name : completed) EXPECT_TRUE(Targets().count(name)) << name;
  });
  // The checks above run only inside the callback, so without this count the test would pass even
  // if no step were ever reported.
  EXPECT_GT(steps, 8);

  // The pass itself ended normally: no journal, nothing half-made.
  EXPECT_EQ(dir.ListFiles(),
            (std::vector<std::string>{"Backup\\Main.exe", "Backup\\VxUpdate.ini", "Backup\\a.dll", "Main.exe",
                                      "Update\\VxUpdate.exe", "VxUpdate.ini", "a.dll", "fresh.txt"}));
  // Names appear in entry order, and the own executable is left out because it is reported through
  // SelfUpdate instead.
  EXPECT_EQ(state.Work.Results.InstalledNames,
            (std::vector<std::string>{"a.dll", "Main.exe", "VxUpdate.ini", "fresh.txt"}));
  EXPECT_TRUE(state.Work.Results.SelfUpdate);
}

// A cancel is a regular end of the pass. VxUpdate.ini and fresh.txt are still staged afterwards,
// so a journal left behind would make the next start install what the user had stopped.
TEST(InstallInterrupted, CancelledPassLeavesNoJournal) {
  TempAppDir dir;
  LayOut(dir, 0);
  test::WorkerRun state;
  PrepareState(state, dir);
  InstallFiles(state.Settings, state.Work, state.Cancel, [&](std::size_t index) {
    if (index == 3) state.Cancel.Request();
  });
  EXPECT_EQ(dir.Read("a.dll"), "new a");
  EXPECT_EQ(dir.Read("Main.exe"), "new main");
  EXPECT_EQ(dir.Read("VxUpdate.ini"), "old settings");
  EXPECT_FALSE(dir.Exists("Update\\install.vxjournal"));
  // A start after a cancel has nothing to complete.
  EXPECT_TRUE(RecoverInterruptedInstall(dir.AppDir(), "VxUpdate.exe").empty());
  // Read again after the recovery call: the staged settings are still waiting, and the start must
  // not have moved them in.
  EXPECT_EQ(dir.Read("VxUpdate.ini"), "old settings");
}

// Three journalled names with no staged copy: lib.dll exists only as a backup and is put back,
// kept.dll is in place and its older backup must not overwrite it, nothing.dll exists nowhere and
// is passed over. Putting back a backup does not count as completing an install, so the returned
// list is empty.
TEST(InstallRecovery, PutsBackABackupWhenNeitherCopyIsThere) {
  TempAppDir dir;
  dir.Write("Backup\\lib.dll", "old lib");
  dir.Write("Backup\\kept.dll", "older kept");
  dir.Write("kept.dll", "kept");
  ASSERT_TRUE(WriteInstallJournal(dir.AppDir(), {"lib.dll", "kept.dll", "nothing.dll"}));
  EXPECT_TRUE(RecoverInterruptedInstall(dir.AppDir(), "VxUpdate.exe").empty());
  EXPECT_EQ(dir.Read("lib.dll"), "old lib");
  EXPECT_EQ(dir.Read("kept.dll"), "kept");
  EXPECT_EQ(dir.Read("Backup\\kept.dll"), "older kept");
  EXPECT_FALSE(dir.Exists("nothing.dll"));
  EXPECT_FALSE(dir.Exists("Update\\install.vxjournal"));
}

// A journal counts only with its header line, plain file names, the closing "end" line and CRLF
// throughout. One bad name rejects the journal as a whole.
TEST(InstallRecovery, JournalsItDidNotWriteAreDroppedUnread) {
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"no header", "a.dll\r\nend\r\n"},
      {"no end line (cut short)", "VxUpdate install journal\r\na.dll\r\n"},
      {"a name outside the folder", "VxUpdate install journal\r\n..\\a.dll\r\nend\r\n"},
      {"a folder part", "VxUpdate install journal\r\nsub\\a.dll\r\nend\r\n"},
      {"a device", "VxUpdate install journal\r\nNUL\r\nend\r\n"},
      {"LF line ends", "VxUpdate install journal\na.dll\nend\n"},
  };
  for (const auto& c : cases) {
    TempAppDir dir;
    dir.Write("a.dll", "old a");
    // A staged copy is ready in each case, so a journal accepted by mistake would show up as "new
    // a" in place.
    dir.Write("Update\\a.dll", "new a");
    dir.Write("Update\\install.vxjournal", c.text);
    EXPECT_FALSE(ReadInstallJournal(dir.AppDir(), "VxUpdate.exe").has_value()) << c.what;
    EXPECT_TRUE(RecoverInterruptedInstall(dir.AppDir(), "VxUpdate.exe").empty()) << c.what;
    EXPECT_EQ(dir.Read("a.dll"), "old a") << c.what;
    EXPECT_EQ(dir.Read("Update\\a.dll"), "new a") << c.what;
    EXPECT_FALSE(dir.Exists("Update\\install.vxjournal")) << c.what;
  }
}

// Reading gives back all names unchanged, the own executable included; it is recovery that passes
// over it, comparing names without regard to case.
TEST(InstallRecovery, JournalRoundTripAndTheOwnExecutableStaysStaged) {
  TempAppDir dir;
  // The last name has bytes above 0x7F, which must survive the journal byte for byte.
  const std::vector<std::string> names = {"a.dll", "VXUPDATE.EXE", "\xc6\xc4\xc0\xcf.dat"};
  ASSERT_TRUE(WriteInstallJournal(dir.AppDir(), names));
  EXPECT_EQ(ReadInstallJournal(dir.AppDir(), "VxUpdate.exe"), names);
  dir.Write("VxUpdate.exe", "running");
  dir.Write("Update\\VXUPDATE.EXE", "newer updater");
  dir.Write("Update\\\xc6\xc4\xc0\xcf.dat", "korean");
  EXPECT_EQ(RecoverInterruptedInstall(dir.AppDir(), "VxUpdate.exe"),
            std::vector<std::string>{"\xc6\xc4\xc0\xcf.dat"});
  EXPECT_EQ(dir.Read("VxUpdate.exe"), "running");
  EXPECT_EQ(dir.Read("Update\\VXUPDATE.EXE"), "newer updater");
  EXPECT_EQ(dir.Read("\xc6\xc4\xc0\xcf.dat"), "korean");
}

// There is no finished journal here, so the clean-up cannot depend on one. It covers Update, its
// receiving folder and Backup, matches the ending in either case and also removes read-only files,
// while the same ending in the main folder is left alone.
TEST(InstallRecovery, StalePartialFilesGoAtStart) {
  TempAppDir dir;
  ASSERT_TRUE(CreateFolders(paths::ReceivingFolder(dir.AppDir())));
  dir.Write("Update\\receiving.vxpart\\big.bin.vxpart", "half a body");
  dir.Write("Update\\old.bin.vxpart", "half a body where earlier versions received");
  dir.Write("Update\\install.vxjournal.vxpart", "half a journal");
  dir.Write("Backup\\a.dll.VXPART", "half a backup");
  dir.Write("Update\\kept.bin", "a whole staged copy");
  dir.Write("Backup\\a.dll", "a backup");
  dir.Write("keep.vxpart", "not in the updater's folders");
  ASSERT_TRUE(SetReadOnly(dir.Path("Backup\\a.dll.VXPART"), true));
  EXPECT_TRUE(RecoverInterruptedInstall(dir.AppDir(), "VxUpdate.exe").empty());
  EXPECT_EQ(dir.ListFiles(), (std::vector<std::string>{"Backup\\a.dll", "Update\\kept.bin", "keep.vxpart"}));
}

}  // namespace
}  // namespace vx
