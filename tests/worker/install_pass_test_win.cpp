// Install pass against real Windows sharing rules: a file held open without
// delete sharing can be neither renamed nor deleted.
#include <gtest/gtest.h>

#include <map>

#include "support/worker_fixture.h"
#include "sys/files.h"
#include "sys/scoped_handles_win.h"
#include "worker/install/file_install.h"
#include "worker/install_pass.h"

namespace vx {
namespace {

using test::DoneEntry;
using test::TempAppDir;

// Opens the file the way another program holding it would: reading and
// writing shared, deleting and renaming not.
ScopedFileHandle HoldWithoutDeleteSharing(const std::string& path) {
  ScopedFileHandle handle(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  EXPECT_TRUE(handle.Valid()) << path;
  return handle;
}

struct Target {
  std::string Old;  // "" when AppDir had no copy
  std::string New;
};

// Nothing is lost: the copy in place before the run is in AppDir or Backup,
// the fetched copy in AppDir or Update.
void ExpectNothingLost(const TempAppDir& dir, const std::map<std::string, Target>& targets,
                       const char* when) {
  for (const auto& [name, t] : targets) {
    const auto current = dir.Read(name);
    const auto backup = dir.Read("Backup\\" + name);
    const auto staged = dir.Read("Update\\" + name);
    if (!t.Old.empty()) {
      EXPECT_TRUE(current == t.Old || backup == t.Old) << name << " old copy, " << when;
    }
    EXPECT_TRUE(current == t.New || staged == t.New) << name << " fetched copy, " << when;
  }
}

enum class Held { Target, Backup, Staged };

struct FailureCase {
  const char* What;
  Held Which;
  const char* ExpectedInPlace;  // a.dll's content after the pass
};

TEST(InstallFailures, EachFileStandsAloneAndNothingIsLost) {
  const FailureCase cases[] = {
      {"target held open: it cannot move to the backup folder", Held::Target, "old a"},
      {"backup held open: it cannot be deleted", Held::Backup, "old a"},
      {"staged copy held open: the final rename fails, the old copy comes back", Held::Staged, "old a"},
  };
  for (const FailureCase& c : cases) {
    TempAppDir dir;
    const std::map<std::string, Target> targets = {
        {"a.dll", {"old a", "new a"}}, {"b.dll", {"old b", "new b"}}, {"c.dll", {"", "new c"}}};
    for (const auto& [name, t] : targets) {
      if (!t.Old.empty()) dir.Write(name, t.Old);
      dir.Write("Update\\" + name, t.New);
    }
    dir.Write("Backup\\a.dll", "older a");
    const std::string heldPath = c.Which == Held::Target   ? dir.Path("a.dll")
                                 : c.Which == Held::Backup ? dir.Path("Backup\\a.dll")
                                                           : dir.Path("Update\\a.dll");
    test::WorkerRun state;
    state.Settings.AppDir = dir.AppDir();
    state.Settings.OwnName = "VxUpdate.exe";
    state.Work.Entries = {DoneEntry("a.dll"), DoneEntry("b.dll"), DoneEntry("c.dll")};
    {
      ScopedFileHandle held = HoldWithoutDeleteSharing(heldPath);
      int moves = 0;
      InstallFiles(state.Settings, state.Work, state.Cancel, {}, [&] {
        ++moves;
        ExpectNothingLost(dir, targets, c.What);
      });
      EXPECT_GT(moves, 0) << c.What;
    }
    ExpectNothingLost(dir, targets, c.What);
    EXPECT_EQ(dir.Read("a.dll"), c.ExpectedInPlace) << c.What;
    EXPECT_EQ(dir.Read("Update\\a.dll"), "new a") << c.What;
    // The failure of a.dll does not hold back the files after it.
    EXPECT_EQ(dir.Read("b.dll"), "new b") << c.What;
    EXPECT_EQ(dir.Read("Backup\\b.dll"), "old b") << c.What;
    EXPECT_EQ(dir.Read("c.dll"), "new c") << c.What;
    EXPECT_FALSE(dir.Exists("Backup\\c.dll")) << c.What;
  }
}

TEST(InstallFailures, HeldTargetInstallsOnceReleased) {
  TempAppDir dir;
  dir.Write("a.dll", "old a");
  dir.Write("Backup\\a.dll", "older a");
  dir.Write("Update\\a.dll", "new a");
  ScopedFileHandle held = HoldWithoutDeleteSharing(dir.Path("a.dll"));
  EXPECT_FALSE(InstallOneFile(dir.AppDir(), "a.dll"));
  EXPECT_EQ(dir.Read("a.dll"), "old a");
  EXPECT_EQ(dir.Read("Update\\a.dll"), "new a");
  held.Reset();
  EXPECT_TRUE(InstallOneFile(dir.AppDir(), "a.dll"));
  EXPECT_EQ(dir.Read("a.dll"), "new a");
  EXPECT_EQ(dir.Read("Backup\\a.dll"), "old a");
}

}  // namespace
}  // namespace vx
