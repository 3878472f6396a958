// A cancel while a request stalls ends the run at once, as a cancel between
// files does: nothing installed, no file reported for the stopped request,
// and no warning or error in the run log (the user stopped it; nothing
// failed).
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/desk_state.h"
#include "support/captured_log.h"
#include "support/scripted_server.h"
#include "support/worker_fixture.h"
#include "worker/update_worker.h"

namespace vx {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::ScriptedConnection;
using test::ScriptedServer;

const char kNewer[] = "Last-Modified: Sat, 01 Jun 2024 10:20:45 GMT\r\n";

struct StallCase {
  const char* name;
  ScriptedServer::Handler handler;
  std::size_t filesReported;  // by the check pass before the stall
};

// HEADs answer that the file is newer; a GET sends a few bytes and stalls.
void NewerThenStalledBody(ScriptedConnection& c) {
  for (;;) {
    const std::string request = c.ReadRequest();
    if (request.empty()) return;
    if (request.rfind("HEAD", 0) == 0) {
      c.Write(std::string("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n") + kNewer + "\r\n");
      continue;
    }
    c.Write(std::string("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n") + kNewer + "\r\nabc");
    c.Pause(30s);
    return;
  }
}

TEST(UpdateWorkerCancel, ACancelDuringAStalledRequestEndsTheRunQuietly) {
  const StallCase cases[] = {
      {"stalled HEAD",
       [](ScriptedConnection& c) {
         c.ReadRequest();
         c.Pause(30s);
       },
       0},
      {"stalled GET", NewerThenStalledBody, 1},
  };
  for (const StallCase& c : cases) {
    ScriptedServer server(c.handler);
    test::TempAppDir dir;
    dir.Write("a.dll", "old a", CivilToFileTime({2000, 1, 1, 0, 0, 0}));
    test::WorkerRun run;
    run.Settings.AppDir = dir.AppDir();
    run.Settings.OwnName = "VxUpdate.exe";
    run.Settings.BaseURL = server.Url();
    run.Settings.FileNames = {"a.dll"};
    net::HttpClient http;
    net::RequestLimits limits;
    limits.Connect = limits.Silence = limits.Floor = 30s;
    limits.Cancel = run.Cancel.Flag();
    http.SetLimits(limits);
    test::RecordingHost host;
    test::CapturedLog log;

    const auto start = Clock::now();
    {
      std::thread window([&run] {
        std::this_thread::sleep_for(500ms);
        run.Cancel.Request();
      });
      UpdateWorker worker(run.Settings, run.Work, run.Cancel, host, http);
      worker.Start([] {});
      worker.Join();
      window.join();
    }
    const auto took = Clock::now() - start;

    EXPECT_LT(took, 3s) << c.name << ": the 30 s limits held the run";
    EXPECT_EQ(host.Checked.size(), c.filesReported) << c.name;
    EXPECT_EQ(dir.Read("a.dll"), "old a") << c.name;
    EXPECT_FALSE(dir.Exists("Update\\a.dll")) << c.name;
    for (const std::string& name : dir.ListFiles())
      EXPECT_EQ(name.find(".vxpart"), std::string::npos) << c.name << ": a partial file left: " << name;
    EXPECT_EQ(ReadDeskState(DeskStatePath(dir.AppDir())).Last, DeskOutcome::Cancelled) << c.name;
    for (const test::LogLine& line : log.Lines()) {
      EXPECT_TRUE(line.Severity != "WARN" && line.Severity != "ERROR")
          << c.name << ": " << line.Area << " " << line.Message;
    }
  }
}

}  // namespace
}  // namespace vx
