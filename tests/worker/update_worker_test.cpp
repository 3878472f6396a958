/*
 * Runs the update worker from check to install against a temporary application folder, with files
 * served by nginx or by canned replies. Each test fills in the server address and file names, lets
 * the fixture run the worker to its end, and only then looks at the files on disk, the work
 * entries and what the recording host was told. The cases cover a full update with a second run
 * after it, a cancel before the start, a broken download, an exception from the host, and a run
 * with nothing to fetch.
 */
#include "worker/update_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "core/texts.h"
#include "support/nginx_env.h"
#include "support/worker_fixture.h"
#include "sys/files.h"

namespace vx {
namespace {

using test::CannedReply;
using test::CannedServer;
using test::RecordingHost;
using test::Reply;
using test::TempAppDir;

class UpdateRun : public ::testing::Test {
 protected:
  void SetUp() override {
    state.Settings.AppDir = dir.AppDir();
    state.Settings.OwnName = "VxUpdate.exe";
    state.Settings.TextFileExt = ".txt.ini";
    http.SetTimeouts(std::chrono::seconds(5), std::chrono::seconds(5));
  }
  // Runs the worker on its own thread as the window does; true when the
  // completion step ran exactly once, on the worker thread.
  bool RunWorker(test::WorkerRun& run, WorkerHost& runHost) {
    // Atomic because the completion step writes them from another thread. The count catches both a
    // step that never ran and one that ran twice.
    std::atomic<int> done{0};
    std::atomic<bool> onOtherThread{false};
    const auto caller = std::this_thread::get_id();
    {
      // The inner block destroys the worker before the count is read, so a completion step run as
      // late as its destructor would still be counted.
      UpdateWorker worker(run.Settings, run.Work, run.Cancel, runHost, http);
      worker.Start([&] {
        ++done;
        onOtherThread = std::this_thread::get_id() != caller;
      });
      worker.Join();
    }
    return done == 1 && onOtherThread;
  }

  TempAppDir dir;
  test::WorkerRun state;
  RecordingHost host;
  net::HttpClient http;
};

TEST_F(UpdateRun, ChecksFetchesAndInstallsThenTheNextRunFindsAllCurrent) {
  VX_REQUIRE_NGINX();
  const FileTime old = CivilToFileTime({2023, 1, 1, 8, 0, 0});
  const FileTime fresh = CivilToFileTime({2024, 6, 1, 10, 20, 45});
  const std::string site = test::UniqueName("run");
  test::WriteServedFile(site + "/a.dll", "new a", fresh);
  test::WriteServedFile(site + "/readme.txt", "line1\nline2", fresh);
  test::WriteServedFile(site + "/same.dll", "same on server", old);
  test::WriteServedFile(site + "/vxupdate.exe", "new updater", fresh);
  dir.Write("A.dll", "old a", old);
  // An earlier backup is already there, so the install has to replace it: "older a" must give way
  // to "old a".
  dir.Write("Backup\\A.dll", "older a");
  dir.Write("same.dll", "local", old);
  dir.Write("VxUpdate.exe", "running updater", old);
  state.Settings.BaseURL = test::NginxBaseUrl() + site + "/";
  // gone.dll is not on the server, and same.dll has the same time on both sides. The other three
  // are newer on the server or have no local copy.
  state.Settings.FileNames = {"A.dll", "readme.txt", "same.dll", "gone.dll", "VxUpdate.exe"};

  EXPECT_TRUE(RunWorker(state, host));

  EXPECT_EQ(dir.Read("A.dll"), "new a");
  EXPECT_EQ(dir.Read("Backup\\A.dll"), "old a");
  EXPECT_EQ(GetLastWriteTime(dir.Path("A.dll")), CutToMinute(fresh));
  EXPECT_EQ(dir.Read("readme.txt"), "line1\r\nline2\r\n");
  EXPECT_EQ(dir.Read("same.dll"), "local");
  EXPECT_EQ(dir.Read("VxUpdate.exe"), "running updater");
  EXPECT_EQ(dir.Read("Update\\VxUpdate.exe"), "new updater");
  EXPECT_TRUE(state.Work.Results.SelfUpdate);
  // Five names give four entries, because the current same.dll gets none. The skipped third entry
  // is gone.dll.
  ASSERT_EQ(state.Work.Entries.size(), 4u);
  const EntryState states[] = {EntryState::Done, EntryState::Done, EntryState::Skipped, EntryState::Done};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(state.Work.Entries[k].State, states[k]) << k;
  // Sizes count as served: readme.txt is 11 bytes here, though its installed copy has 14 after
  // line-end conversion.
  EXPECT_EQ(test::PendingBytes(test::RowsFromFacts(host.Checked)), 5 + 11 + 11)
      << "the facts give the window the bytes to fetch";
  // Transfer progress reached the window: one start per GET, ending at the size.
  EXPECT_EQ(host.Begins, (std::vector<std::int64_t>{5, 11, 11}));
  ASSERT_FALSE(host.Progress.empty());
  EXPECT_EQ(host.Progress.back(), 11);

  // The next run compares against the stamped minutes: only the updater,
  // still staged and not installed, is newer than the running copy.
  test::WorkerRun next;
  next.Settings.AppDir = dir.AppDir();
  next.Settings.OwnName = "VxUpdate.exe";
  next.Settings.BaseURL = state.Settings.BaseURL;
  // gone.dll and the updater are left out, as either would add an entry. A.dll, stamped 10:20:00,
  // still counts as current against the server's 10:20:45.
  next.Settings.FileNames = {"A.dll", "readme.txt", "same.dll"};
  RecordingHost nextHost;
  EXPECT_TRUE(RunWorker(next, nextHost));
  EXPECT_TRUE(next.Work.Entries.empty());
  EXPECT_TRUE(nextHost.Begins.empty());
}

TEST_F(UpdateRun, AbortedAtStartSendsNothingAndStillCompletes) {
  CannedServer server({{"/a.dll", Reply("a")}});
  state.Settings.BaseURL = server.BaseUrl();
  state.Settings.FileNames = {"a.dll"};
  state.Cancel.Request();
  EXPECT_TRUE(RunWorker(state, host));
  EXPECT_TRUE(server.RequestLines().empty());
  EXPECT_EQ(host.Steps, 0);
}

TEST_F(UpdateRun, FailedDownloadInstallsNothing) {
  // The reply stops after 10 of its 50 bytes. a.dll comes first and is already staged by then, so
  // the test shows that one failure holds back the files that did arrive.
  CannedReply cut = Reply(std::string(50, 'b'));
  cut.SendBytes = 10;
  CannedServer server(
      {{"/a.dll", Reply("new a", "Last-Modified: Sat, 01 Jun 2024 10:20:45 GMT\r\n")}, {"/b.dll", cut}});
  dir.Write("a.dll", "old a", CivilToFileTime({2000, 1, 1, 0, 0, 0}));
  state.Settings.BaseURL = server.BaseUrl();
  state.Settings.FileNames = {"a.dll", "b.dll"};
  EXPECT_TRUE(RunWorker(state, host));
  EXPECT_EQ(dir.Read("a.dll"), "old a");
  EXPECT_EQ(dir.Read("Update\\a.dll"), "new a");
  EXPECT_FALSE(dir.Exists("Backup\\a.dll"));
}

TEST_F(UpdateRun, AnErrorInsideTheRunStillCompletes) {
  CannedServer server({{"/a.dll", Reply("a")}});
  state.Settings.BaseURL = server.BaseUrl();
  state.Settings.FileNames = {"a.dll"};
  // Thrown on the worker's thread, where an exception that escaped would terminate the whole test
  // process.
  host.OnStep = [] { throw std::runtime_error("window gone"); };
  EXPECT_TRUE(RunWorker(state, host));
  EXPECT_EQ(host.Steps, 0) << "the first hand-off failed";
  EXPECT_TRUE(host.Reached.empty()) << "the run ended there";
  EXPECT_EQ(server.RequestLines(), std::vector<std::string>{"HEAD /a.dll"});
}

TEST_F(UpdateRun, OnlySkippedEntriesEndAfterTheCheck) {
  state.Settings.BaseURL = "/";
  state.Settings.FileNames = {"a.dll", "b.dll"};
  EXPECT_TRUE(RunWorker(state, host));
  ASSERT_EQ(state.Work.Entries.size(), 2u);
  EXPECT_EQ(host.Steps, 2) << "no download hand-offs";
  EXPECT_TRUE(host.Reached.empty());
}

}  // namespace
}  // namespace vx
