// The whole-file transfer against servers that die halfway or send
// something other than the file: a transfer ends at its deadline even when
// the user has cancelled, and a reply that is not the checked file is never
// staged.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "core/app_paths.h"
#include "core/texts.h"
#include "net/http_client.h"
#include "support/scripted_server.h"
#include "support/worker_fixture.h"
#include "sys/files.h"
#include "sys/local_time.h"
#include "worker/check_pass.h"
#include "worker/download_pass.h"
#include "worker/host_progress.h"
#include "worker/update_worker.h"

namespace vx {
namespace {

using namespace std::chrono_literals;
using test::CannedReply;
using test::CannedServer;
using test::PendingEntry;
using test::RecordingHost;
using test::Reply;
using test::ScriptedConnection;
using test::ScriptedServer;
using test::ShortLimits;
using test::TempAppDir;
using Clock = std::chrono::steady_clock;

const FileTime kServerTime = CivilToFileTime({2024, 6, 1, 10, 20, 45});

class WholeObjectFaults : public ::testing::Test, protected test::ImpatientDesk {};

// The user cancels while a file drips in: the transfer is still allowed to
// finish, but only until its deadline; then the pass fails, nothing is
// staged and the worker ends, so the window can close and start the main program.
TEST_F(WholeObjectFaults, CancelDuringADripEndsAtTheDeadline) {
  ScriptedServer server([](ScriptedConnection& c) {
    for (;;) {
      const std::string request = c.ReadRequest();
      if (request.empty()) return;
      const std::string head =
          "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\nLast-Modified: Sat, 01 Jun 2024 10:20:45 GMT\r\n\r\n";
      c.Write(head);
      if (request.rfind("GET ", 0) != 0) continue;
      while (c.Write("d") && c.Pause(50ms)) {
      }
      return;
    }
  });
  dir.Write("big.bin", "the old copy", CivilToFileTime({2020, 1, 1, 0, 0, 0}));
  state.Settings.BaseURL = server.Url();
  state.Settings.FileNames = {"big.bin"};
  state.Settings.OwnName = "VxUpdate.exe";
  host.OnBegin = [&](std::int64_t) { state.Cancel.Request(); };
  UpdateWorker worker(state.Settings, state.Work, state.Cancel, host, http);
  const auto start = Clock::now();
  worker.RunPasses();
  const auto took = Clock::now() - start;
  EXPECT_LT(took, 3s) << "the drip would last 100,000 x 50 ms";
  EXPECT_GE(took, ShortLimits().Floor);
  EXPECT_EQ(host.Begins, std::vector<std::int64_t>{100000});
  EXPECT_EQ(dir.Read("big.bin"), "the old copy");
  EXPECT_FALSE(dir.Exists("Update\\big.bin"));
  EXPECT_FALSE(FileExists(paths::Partial(state.Settings.AppDir, "big.bin")));
  ASSERT_EQ(state.Work.Entries.size(), 1u);
  EXPECT_EQ(state.Work.Entries[0].State, EntryState::Pending);
}

// The check's size travels to the transfer: a reply of another size, or one
// that is not a plain 200 with a body framed by its length or chunks, is
// never staged, and the pass fails as for any failed transfer.
TEST_F(WholeObjectFaults, OnlyTheCheckedFileIsStaged) {
  struct Case {
    const char* name;
    CannedReply reply;
    std::int64_t checkedSize;
    bool sizeKnown;
    bool staged;
  };
  CannedReply chunked{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", "", std::nullopt};
  chunked.Body = "5\r\nabcde\r\n0\r\n\r\n";
  const Case cases[] = {
      {"same size", Reply("abcde"), 5, true, true},
      {"other size", Reply("abcde"), 6, true, false},
      {"size unknown to the check", Reply("abcde"), 0, false, true},
      {"close-framed, same size", Reply("abcde", "Connection: close\r\n", false), 5, true, true},
      {"close-framed, size unknown", Reply("abcde", "Connection: close\r\n", false), 0, false, false},
      {"206", Reply("abcde", "", true, "206 Partial Content"), 5, true, false},
      {"gzip coding", Reply("abcde", "Transfer-Encoding: gzip\r\n", false), 5, true, false},
      {"chunked, same size", chunked, 5, true, true},
      {"chunked, other size", chunked, 4, true, false},
  };
  for (const Case& c : cases) {
    TempAppDir fresh;
    CannedServer server({{"/f.bin", c.reply}});
    test::WorkerRun run;
    run.Settings.AppDir = fresh.AppDir();
    run.Settings.BaseURL = server.BaseUrl();
    UpdateEntry entry = PendingEntry("f.bin", c.checkedSize, kServerTime);
    entry.RemoteSizeKnown = c.sizeKnown;
    run.Work.Entries = {entry};
    RecordingHost runHost;
    EXPECT_EQ(DownloadFiles(run.Settings, run.Work, run.Cancel, runHost, http), c.staged) << c.name;
    EXPECT_EQ(fresh.Exists("Update\\f.bin"), c.staged) << c.name;
    if (c.staged) {
      EXPECT_EQ(fresh.Read("Update\\f.bin"), "abcde") << c.name;
    }
    EXPECT_FALSE(FileExists(paths::Partial(run.Settings.AppDir, "f.bin"))) << c.name;
  }
}

}  // namespace
}  // namespace vx
