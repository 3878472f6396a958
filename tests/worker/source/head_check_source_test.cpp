// The per-file check against servers that stop answering or answer with
// something other than a file: one time-out ends the check, and a name with
// a folder part is not held to the size of another file.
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
using test::RecordingHost;
using test::Reply;
using test::ScriptedConnection;
using test::ScriptedServer;
using Clock = std::chrono::steady_clock;

std::vector<std::string> Names(int count) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.push_back("file" + std::to_string(i) + ".dll");
  return names;
}

class HeadCheckFaults : public ::testing::Test, protected test::ImpatientDesk {
 protected:
  void ExpectAllSkipped(std::size_t count) {
    ASSERT_EQ(state.Work.Entries.size(), count);
    for (const UpdateEntry& e : state.Work.Entries) {
      EXPECT_EQ(e.State, EntryState::Skipped) << e.Name;
      EXPECT_EQ(e.StatusText, texts::kStatusNoFile) << e.Name;
      EXPECT_EQ(e.RemoteSize, 0) << e.Name;
    }
  }
};

// Twenty names and a server that accepts but never answers: one time-out,
// then every name is a "파일없음" row at once.
TEST_F(HeadCheckFaults, SilentServerCostsOneTimeOutNotOnePerFile) {
  ScriptedServer server([](ScriptedConnection& c) {
    while (!c.ReadRequest().empty()) {
    }
  });
  state.Settings.BaseURL = server.Url();
  state.Settings.FileNames = Names(20);
  const auto start = Clock::now();
  EXPECT_FALSE(CheckFiles(state.Settings, state.Work, state.Cancel, host, http));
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
TEST_F(HeadCheckFaults, RefusedConnectionEndsTheCheck) {
  auto first =
      std::make_unique<CannedServer>(std::map<std::string, test::CannedReply>{{"/file0.dll", Reply("aaa")}});
  CannedServer back({{"/file2.dll", Reply("ccc")}, {"/file3.dll", Reply("ddd")}});
  state.Settings.BaseURL = first->BaseUrl();
  state.Settings.FileNames = Names(4);
  host.AfterStep = [&](int step) {
    if (step == 0) first.reset();
    if (step == 1) state.Settings.BaseURL = back.BaseUrl();
  };
  EXPECT_TRUE(CheckFiles(state.Settings, state.Work, state.Cancel, host, http))
      << "the first name was found newer";
  ASSERT_EQ(state.Work.Entries.size(), 4u);
  EXPECT_EQ(state.Work.Entries[0].State, EntryState::Pending);
  for (std::size_t i = 1; i < 4; ++i) EXPECT_EQ(state.Work.Entries[i].State, EntryState::Skipped) << i;
  EXPECT_TRUE(back.RequestLines().empty());
}

// Error statuses, resets and malformed replies are answers: every name is asked.
TEST_F(HeadCheckFaults, AnswersThatAreNotFilesDoNotEndTheCheck) {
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
    EXPECT_FALSE(CheckFiles(run.Settings, run.Work, run.Cancel, runHost, http)) << c.name;
    EXPECT_EQ(run.Work.Entries.size(), 5u) << c.name;
    // A closed kept connection is retried once on a fresh one, so a closing
    // server sees up to two requests per name.
    EXPECT_GE(server.Requests().size(), 5u) << c.name;
  }
}

// A name with a folder part is checked under its whole name but fetched by
// its file-name part: the checked size belongs to another file and binds nothing.
TEST_F(HeadCheckFaults, FolderPartNameIsNotHeldToTheSizeOfAnotherFile) {
  CannedServer server({{"/sub/data.bin", Reply("checked in a folder")},
                       {"/data.bin", Reply("fetched from the top")},
                       {"/top.bin", Reply("same path")}});
  state.Settings.BaseURL = server.BaseUrl();
  state.Settings.FileNames = {"Sub\\Data.bin", "top.bin"};
  ASSERT_TRUE(CheckFiles(state.Settings, state.Work, state.Cancel, host, http));
  ASSERT_EQ(state.Work.Entries.size(), 2u);
  EXPECT_FALSE(state.Work.Entries[0].RemoteSizeKnown);
  EXPECT_TRUE(state.Work.Entries[1].RemoteSizeKnown);
  EXPECT_EQ(state.Work.Entries[1].RemoteSize, 9);
  EXPECT_TRUE(DownloadFiles(state.Settings, state.Work, state.Cancel, host, http));
  EXPECT_EQ(dir.Read("Update\\Data.bin"), "fetched from the top");
  EXPECT_EQ(dir.Read("Update\\top.bin"), "same path");
}

}  // namespace
}  // namespace vx
