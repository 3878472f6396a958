// The passes against servers that stop answering, die halfway or send
// something other than the file: one time-out ends the check, a transfer
// ends at its deadline even when the user has cancelled, and a reply that
// is not the checked file is never staged.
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
using test::TempAppDir;
using Clock = std::chrono::steady_clock;

const FileTime kServerTime = CivilToFileTime({2024, 6, 1, 10, 20, 45});

net::RequestLimits ShortLimits() {
  net::RequestLimits limits;
  limits.Connect = 2s;
  limits.Silence = 300ms;
  limits.Floor = 800ms;
  limits.MinRate = 1000;
  return limits;
}

std::vector<std::string> Names(int count) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.push_back("file" + std::to_string(i) + ".dll");
  return names;
}

class BrokenServer : public ::testing::Test {
 protected:
  void SetUp() override {
    state.Settings.AppDir = dir.AppDir();
    state.Settings.TextFileExt = ".txt.ini";
    http.SetLimits(ShortLimits());
  }
  void ExpectAllSkipped(std::size_t count) {
    ASSERT_EQ(state.Results.Entries.size(), count);
    for (const UpdateEntry& e : state.Results.Entries) {
      EXPECT_EQ(e.State, EntryState::Skipped) << e.Name;
      EXPECT_EQ(e.StatusText, texts::kStatusNoFile) << e.Name;
      EXPECT_EQ(e.RemoteSize, 0) << e.Name;
    }
  }

  TempAppDir dir;
  test::WorkerRun state;
  RecordingHost host;
  net::HttpClient http;
};

// Twenty names and a server that accepts but never answers: one time-out,
// then every name is a "파일없음" row at once.
TEST_F(BrokenServer, SilentServerCostsOneTimeOutNotOnePerFile) {
  ScriptedServer server([](ScriptedConnection& c) {
    while (!c.ReadRequest().empty()) {
    }
  });
  state.Settings.BaseURL = server.Url();
  state.Settings.FileNames = Names(20);
  const auto start = Clock::now();
  EXPECT_FALSE(CheckFiles(state.Settings, state.Results, state.Cancel, host, http));
  const auto took = Clock::now() - start;
  ExpectAllSkipped(20);
  EXPECT_EQ(host.Checked.size(), 20u) << "every name is reported to the host";
  EXPECT_EQ(server.Requests().size(), 1u);
  EXPECT_LT(took, 2s) << "twenty time-outs would take 6 s";
  EXPECT_FALSE(state.Cancel.Requested()) << "no box, no stop: the rows tell";
  EXPECT_EQ(host.ConnectionFailures, 0);
}

// The server goes away after the first name: the second is refused, and the
// names after it are not asked even once the server is back.
TEST_F(BrokenServer, RefusedConnectionEndsTheCheck) {
  auto first =
      std::make_unique<CannedServer>(std::map<std::string, test::CannedReply>{{"/file0.dll", Reply("aaa")}});
  CannedServer back({{"/file2.dll", Reply("ccc")}, {"/file3.dll", Reply("ddd")}});
  state.Settings.BaseURL = first->BaseUrl();
  state.Settings.FileNames = Names(4);
  host.AfterStep = [&](int step) {
    if (step == 0) first.reset();
    if (step == 1) state.Settings.BaseURL = back.BaseUrl();
  };
  EXPECT_TRUE(CheckFiles(state.Settings, state.Results, state.Cancel, host, http))
      << "the first name was found newer";
  ASSERT_EQ(state.Results.Entries.size(), 4u);
  EXPECT_EQ(state.Results.Entries[0].State, EntryState::Pending);
  for (std::size_t i = 1; i < 4; ++i) EXPECT_EQ(state.Results.Entries[i].State, EntryState::Skipped) << i;
  EXPECT_TRUE(back.RequestLines().empty());
}

// Error statuses, resets and malformed replies are answers: every name is asked.
TEST_F(BrokenServer, AnswersThatAreNotFilesDoNotEndTheCheck) {
  struct Case {
    const char* name;
    std::string reply;  // to every request
    bool closeAfter;
  };
  const Case cases[] = {
      {"404", "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", false},
      {"500", "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n", false},
      {"redirect", "HTTP/1.1 302 Found\r\nLocation: /x\r\nContent-Length: 0\r\n\r\n", false},
      {"garbage", "SSH-2.0-OpenSSH\r\n\r\n", true},
      {"closed at once", "", true},
  };
  for (const Case& c : cases) {
    ScriptedServer server([&c](ScriptedConnection& conn) {
      while (!conn.ReadRequest().empty()) {
        conn.Write(c.reply);
        if (c.closeAfter) return;
      }
    });
    test::WorkerRun run;
    run.Settings.AppDir = dir.AppDir();
    run.Settings.BaseURL = server.Url();
    run.Settings.FileNames = Names(5);
    RecordingHost runHost;
    EXPECT_FALSE(CheckFiles(run.Settings, run.Results, run.Cancel, runHost, http)) << c.name;
    EXPECT_EQ(run.Results.Entries.size(), 5u) << c.name;
    // A closed kept connection is retried once on a fresh one, so a closing
    // server sees up to two requests per name.
    EXPECT_GE(server.Requests().size(), 5u) << c.name;
  }
}

// The user cancels while a file drips in: the transfer is still allowed to
// finish, but only until its deadline; then the pass fails, nothing is
// staged and the worker ends, so the window can close and start the main program.
TEST_F(BrokenServer, CancelDuringADripEndsAtTheDeadline) {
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
  UpdateWorker worker(state.Settings, state.Results, state.Cancel, host, http);
  const auto start = Clock::now();
  worker.RunPasses();
  const auto took = Clock::now() - start;
  EXPECT_LT(took, 3s) << "the drip would last 100,000 x 50 ms";
  EXPECT_GE(took, ShortLimits().Floor);
  EXPECT_EQ(host.Begins, std::vector<std::int64_t>{100000});
  EXPECT_EQ(dir.Read("big.bin"), "the old copy");
  EXPECT_FALSE(dir.Exists("Update\\big.bin"));
  EXPECT_FALSE(FileExists(paths::Partial(state.Settings.AppDir, "big.bin")));
  ASSERT_EQ(state.Results.Entries.size(), 1u);
  EXPECT_EQ(state.Results.Entries[0].State, EntryState::Pending);
}

// The check's size travels to the transfer: a reply of another size, or one
// that is not a plain 200 with a body framed by its length or chunks, is
// never staged, and the pass fails as for any failed transfer.
TEST_F(BrokenServer, OnlyTheCheckedFileIsStaged) {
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
    run.Results.Entries = {entry};
    RecordingHost runHost;
    EXPECT_EQ(DownloadFiles(run.Settings, run.Results, run.Cancel, runHost, http), c.staged) << c.name;
    EXPECT_EQ(fresh.Exists("Update\\f.bin"), c.staged) << c.name;
    if (c.staged) {
      EXPECT_EQ(fresh.Read("Update\\f.bin"), "abcde") << c.name;
    }
    EXPECT_FALSE(FileExists(paths::Partial(run.Settings.AppDir, "f.bin"))) << c.name;
  }
}

// A name with a folder part is checked under its whole name but fetched by
// its file-name part: the checked size belongs to another file and binds nothing.
TEST_F(BrokenServer, FolderPartNameIsNotHeldToTheSizeOfAnotherFile) {
  CannedServer server({{"/sub/data.bin", Reply("checked in a folder")},
                       {"/data.bin", Reply("fetched from the top")},
                       {"/top.bin", Reply("same path")}});
  state.Settings.BaseURL = server.BaseUrl();
  state.Settings.FileNames = {"Sub\\Data.bin", "top.bin"};
  ASSERT_TRUE(CheckFiles(state.Settings, state.Results, state.Cancel, host, http));
  ASSERT_EQ(state.Results.Entries.size(), 2u);
  EXPECT_FALSE(state.Results.Entries[0].RemoteSizeKnown);
  EXPECT_TRUE(state.Results.Entries[1].RemoteSizeKnown);
  EXPECT_EQ(state.Results.Entries[1].RemoteSize, 9);
  EXPECT_TRUE(DownloadFiles(state.Settings, state.Results, state.Cancel, host, http));
  EXPECT_EQ(dir.Read("Update\\Data.bin"), "fetched from the top");
  EXPECT_EQ(dir.Read("Update\\top.bin"), "same path");
}

}  // namespace
}  // namespace vx
