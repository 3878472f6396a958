// Mirrors: a first server that cannot serve, or serves altered bytes, hands
// the request to the next one; the run installs exactly the signed bytes and
// the log names every fail-over with its cause.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "keys/signing_key.h"
#include "support/captured_log.h"
#include "support/scripted_server.h"
#include "support/worker_fixture.h"
#include "sys/local_time.h"
#include "trust/manifest.h"
#include "trust/sha256.h"
#include "worker/fetch/server_failover.h"
#include "worker/update_worker.h"

namespace vx {
namespace {

using test::CannedReply;
using test::CannedServer;
using test::Reply;

const FileTime kFresh = CivilToFileTime({2024, 6, 1, 10, 20, 45});
// Nothing listens on port 1 of the loopback address: connecting is refused.
constexpr char kRefusingServer[] = "http://127.0.0.1:1/";

std::string ObjectPath(const std::string& bytes) { return "/objects/" + DigestHex(*Sha256Of(bytes)); }

// A format-2 publication of two files, signed in-process.
publish::SigningKey NewKey() {
  std::string error;
  auto key = publish::SigningKey::Generate(error);
  if (!key) throw std::runtime_error("no key: " + error);
  return std::move(*key);
}

struct SignedFolder {
  SignedFolder() {
    std::string error;
    Manifest list;
    list.Format = 2;
    list.Scope = "sales";
    list.Sequence = 20240601102045;
    list.Expires = NowUtc() + 7 * 24 * 60 * kTicksPerMinute;
    for (const auto& [name, bytes] : files) {
      ManifestEntry line;
      line.Path = name;
      line.Size = static_cast<std::int64_t>(bytes.size());
      line.LastWrite = kFresh;
      line.Digest = *Sha256Of(bytes);
      list.Entries.push_back(line);
    }
    text = WriteManifest(list);
    text += SignatureLine(*key.Sign(text, error));
  }
  // What a server holding the whole publication answers.
  std::map<std::string, CannedReply> Replies() const {
    std::map<std::string, CannedReply> replies{{"/vxupdate.manifest", Reply(text)}};
    for (const auto& [name, bytes] : files) replies[ObjectPath(bytes)] = Reply(bytes);
    return replies;
  }

  std::map<std::string, std::string> files = {{"a.dll", "new a"}, {"b.dll", "new b"}};
  publish::SigningKey key = NewKey();
  std::string text;
};

// Records each push-back's wait on top of the other facts.
struct BusyRecordingHost : test::RecordingHost {
  void ServerBusy(std::chrono::seconds wait) override {
    BusyWaits.push_back(wait);
    if (OnBusy) OnBusy();
  }
  std::vector<std::chrono::seconds> BusyWaits;
  std::function<void()> OnBusy;
};

// One desk updating from the signed folder, the good server its mirror.
struct Desk {
  explicit Desk(const SignedFolder& folder) {
    state.Settings.AppDir = dir.AppDir();
    state.Settings.OwnName = "VxUpdate.exe";
    state.Settings.ManifestMode = true;
    state.Settings.PublicKey = folder.key.Public();
    state.Settings.Scope = DeskScope{"sales", true};
    state.Settings.FileNames = {"a.dll", "b.dll"};
    http.SetTimeouts(std::chrono::seconds(20), std::chrono::seconds(20));
  }
  void Run(const std::string& first, std::vector<std::string> mirrors) {
    state.Settings.BaseURL = first;
    state.Settings.Mirrors = std::move(mirrors);
    UpdateWorker worker(state.Settings, state.Work, state.Cancel, host, http);
    worker.Start({});
    worker.Join();
  }

  test::TempAppDir dir;
  test::WorkerRun state;
  BusyRecordingHost host;
  net::HttpClient http;
};

class FailoverRun : public ::testing::Test {
 public:
  SignedFolder folder;
  CannedServer good{folder.Replies()};
};

struct FirstServerCase {
  const char* Name;
  // Makes the first server; returns its URL. May keep a server in `keep`.
  std::function<std::string(const SignedFolder&, std::optional<CannedServer>&,
                            std::unique_ptr<test::ScriptedServer>&)>
      Make;
  const char* Cause;  // in the fail-over's log line
};

const FirstServerCase kFirstServers[] = {
    {"refused", [](auto&, auto&, auto&) { return std::string(kRefusingServer); }, "(connection failed"},
    {"silent",
     [](auto&, auto&, auto& scripted) {
       scripted = std::make_unique<test::ScriptedServer>([](test::ScriptedConnection& c) {
         c.ReadRequest();
         c.Pause(std::chrono::seconds(30));
       });
       return scripted->Url();
     },
     "(timed out"},
    {"answering 404",
     [](auto&, auto& canned, auto&) {
       canned.emplace(std::map<std::string, CannedReply>{});
       return canned->BaseUrl();
     },
     "404"},
    {"serving 503",
     [](auto&, auto& canned, auto&) {
       canned.emplace(std::map<std::string, CannedReply>{
           {"/vxupdate.manifest", Reply("busy", "", true, "503 Service Unavailable")}});
       return canned->BaseUrl();
     },
     "503"},
    {"serving an altered object",
     [](const SignedFolder& folder, auto& canned, auto&) {
       auto replies = folder.Replies();
       replies[ObjectPath("new a")] = Reply("evil!");
       canned.emplace(replies);
       return canned->BaseUrl();
     },
     "(its bytes differ from the signed list)"},
};

TEST_F(FailoverRun, EachFirstServerFaultMovesToTheNextAndInstallsTheSignedBytes) {
  for (const FirstServerCase& c : kFirstServers) {
    SCOPED_TRACE(c.Name);
    Desk desk(folder);
    std::optional<CannedServer> canned;
    std::unique_ptr<test::ScriptedServer> scripted;
    const std::string first = c.Make(folder, canned, scripted);
    test::CapturedLog log;
    const auto start = std::chrono::steady_clock::now();
    desk.Run(first, {good.BaseUrl()});
    const auto took = std::chrono::steady_clock::now() - start;

    EXPECT_EQ(desk.dir.Read("a.dll"), "new a");
    EXPECT_EQ(desk.dir.Read("b.dll"), "new b");
    EXPECT_TRUE(desk.host.ManifestProblems.empty());
    const std::vector<std::string> lines = log.Messages("server");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(c.Cause), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("trying " + good.BaseUrl()), std::string::npos) << lines[0];
    // The server that answered keeps the run's later requests.
    EXPECT_EQ(desk.state.Work.ChosenServer, 1u);
    if (canned) {
      for (const std::string& request : canned->RequestLines())
        EXPECT_NE(request, "GET " + ObjectPath("new b")) << "a later request went back to the first server";
    }
    // A silent first server holds the run up for its short wait, not for
    // the desk's 20 s time-out.
    EXPECT_LT(took, std::chrono::seconds(10));
  }
}

// When no server can serve the list, the check ends as with one dead
// server, every fail-over logged.
TEST_F(FailoverRun, EveryServerDeadEndsTheCheck) {
  Desk desk(folder);
  test::CapturedLog log;
  desk.Run(kRefusingServer, {"http://127.0.0.1:1/other/"});
  EXPECT_FALSE(desk.dir.Exists("a.dll"));
  const std::vector<std::string> lines = log.Messages("server");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[1].find("no other server to try"), std::string::npos) << lines[1];
}

// Without signed lists the run asks every name of the first server that
// answers its first HEAD; "no such file" from it is an answer. The HEAD that
// chose the server is the first name's answer: no name is asked twice,
// whether the first server answered or a later one did.
TEST_F(FailoverRun, HeadCheckUsesTheFirstServerThatAnswers) {
  const std::string lastModified = "Last-Modified: Sat, 01 Jun 2024 10:20:45 GMT\r\n";
  const bool firstServerCases[] = {false, true};
  for (const bool plainIsFirst : firstServerCases) {
    SCOPED_TRACE(plainIsFirst ? "answering first server" : "refused first server");
    CannedServer plain({{"/a.dll", Reply("plain a", lastModified)},
                        {"/b.dll", Reply("plain b", lastModified)},
                        {"/c.dll", Reply("plain c", lastModified)}});
    Desk desk(folder);
    desk.state.Settings.ManifestMode = false;
    desk.state.Settings.PublicKey.reset();
    desk.state.Settings.FileNames = {"a.dll", "b.dll", "c.dll", "d.dll"};
    if (plainIsFirst) {
      desk.Run(plain.BaseUrl(), {good.BaseUrl()});
    } else {
      desk.Run(kRefusingServer, {plain.BaseUrl(), good.BaseUrl()});
    }
    EXPECT_EQ(desk.dir.Read("a.dll"), "plain a");
    EXPECT_EQ(desk.dir.Read("c.dll"), "plain c");
    EXPECT_FALSE(desk.dir.Exists("d.dll"));
    EXPECT_TRUE(good.RequestLines().empty());
    std::vector<std::string> heads;
    for (const std::string& line : plain.RequestLines())
      if (line.rfind("HEAD ", 0) == 0) heads.push_back(line);
    EXPECT_EQ(heads, (std::vector<std::string>{"HEAD /a.dll", "HEAD /b.dll", "HEAD /c.dll", "HEAD /d.dll"}));
  }
}

// A server that answers the list with `first` once, then serves the
// publication; counts the list requests.
class PushingBackServer {
 public:
  PushingBackServer(const SignedFolder& folder, std::string first)
      : replies_(folder.Replies()), first_(std::move(first)), server_([this](test::ScriptedConnection& c) {
          for (;;) {
            const std::string request = c.ReadRequest();
            if (request.empty()) return;
            const std::string path = request.substr(4, request.find(' ', 4) - 4);
            if (path == "/vxupdate.manifest" && listRequests_++ == 0) {
              c.Write(first_);
              continue;
            }
            const auto reply = replies_.find(path);
            if (reply == replies_.end()) {
              c.Write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
              continue;
            }
            c.Write(reply->second.Head);
            c.Write(reply->second.Body);
          }
        }) {}
  std::string Url() const { return server_.Url(); }
  int ListRequests() const { return listRequests_; }

 private:
  std::map<std::string, CannedReply> replies_;
  std::string first_;
  std::atomic<int> listRequests_{0};
  test::ScriptedServer server_;
};

const char kBusyOneSecond[] =
    "HTTP/1.1 503 Service Unavailable\r\nRetry-After: 1\r\nContent-Length: 0\r\n\r\n";

// A short push-back is waited out, as the window is told, and the same
// server asked once more.
TEST_F(FailoverRun, ShortPushBackIsWaitedOutThenAskedAgain) {
  PushingBackServer busy(folder, kBusyOneSecond);
  Desk desk(folder);
  test::CapturedLog log;
  const auto start = std::chrono::steady_clock::now();
  desk.Run(busy.Url(), {});
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(desk.dir.Read("a.dll"), "new a");
  EXPECT_EQ(busy.ListRequests(), 2);
  EXPECT_EQ(desk.host.BusyWaits, (std::vector<std::chrono::seconds>{std::chrono::seconds(1)}));
  EXPECT_GE(took, std::chrono::seconds(1));
  const std::vector<std::string> lines = log.Messages("server");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "vxupdate.manifest: " + busy.Url() +
                          " is busy and asks to wait 1 s; asking once more after the wait");
}

// A push-back beyond a minute, or one the server repeats, is not waited for
// again: the request moves on to the mirror.
TEST_F(FailoverRun, LongOrRepeatedPushBackMovesOn) {
  const std::string cases[] = {
      "HTTP/1.1 429 Too Many Requests\r\nRetry-After: 61\r\nContent-Length: 0\r\n\r\n",
      "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\n\r\n",
  };
  for (const std::string& reply : cases) {
    SCOPED_TRACE(reply);
    PushingBackServer busy(folder, reply);
    Desk desk(folder);
    desk.Run(busy.Url(), {good.BaseUrl()});
    EXPECT_EQ(desk.dir.Read("a.dll"), "new a");
    EXPECT_EQ(busy.ListRequests(), 1);
    EXPECT_TRUE(desk.host.BusyWaits.empty());
    EXPECT_EQ(desk.state.Work.ChosenServer, 1u);
  }
}

// Cancel ends the wait at once: nothing more is asked or installed, and no
// box names a fault.
TEST_F(FailoverRun, CancelEndsThePushBacksWait) {
  PushingBackServer busy(folder,
                         "HTTP/1.1 503 Service Unavailable\r\nRetry-After: 30\r\nContent-Length: 0\r\n\r\n");
  Desk desk(folder);
  desk.host.OnBusy = [&] { desk.state.Cancel.Request(); };
  const auto start = std::chrono::steady_clock::now();
  desk.Run(busy.Url(), {});
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(busy.ListRequests(), 1);
  EXPECT_FALSE(desk.dir.Exists("a.dll"));
  EXPECT_TRUE(desk.host.ManifestProblems.empty());
}

}  // namespace
}  // namespace vx
