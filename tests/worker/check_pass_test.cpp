/*
 * Runs the check pass and compares its rows with what the server and the local folder hold. A test
 * fills the settings with a base URL and a list of names, lets CheckFiles send its HEAD requests,
 * then reads the entries, the calls recorded by the host and the requests recorded by the server.
 * A current file leaves no row, a newer or missing one becomes Pending, and a name that got no
 * usable answer becomes Skipped. The result is true once some target is Pending, even if the pass
 * stopped early. The remaining tests cover what ends a pass: an unresolvable host, a refusing
 * proxy, an empty list and a cancel.
 */
#include "worker/check_pass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "core/texts.h"
#include "net/http_client.h"
#include "support/nginx_env.h"
#include "support/worker_fixture.h"
#include "sys/files.h"
#include "sys/local_time.h"

namespace vx {
namespace {

using test::CannedServer;
using test::Local;
using test::RecordingHost;
using test::Reply;
using test::TempAppDir;

// Holds one run's settings, entries and cancel flag together with the folder, host and client it
// uses. GoogleTest builds a new fixture for each test, so a cancel or a proxy option set in one
// does not reach the next. Tests that need several runs make their own WorkerRun and share only
// the folder and the client.
class CheckPass : public ::testing::Test {
 protected:
  void SetUp() override {
    state.Settings.AppDir = dir.AppDir();
    http.SetTimeouts(std::chrono::seconds(5), std::chrono::seconds(5));
  }
  bool Check() { return CheckFiles(state.Settings, state.Work, state.Cancel, host, http); }
  // Matches the exact, case-sensitive name shown in the row, so a target listed with a backslash
  // folder must be looked up by its last part. nullptr means the target has no row, which is how a
  // current file shows. The pointer aims into Entries and holds only while that vector is
  // unchanged.
  const UpdateEntry* Find(const std::string& name) const {
    for (const UpdateEntry& e : state.Work.Entries) {
      if (e.Name == name) return &e;
    }
    return nullptr;
  }

  TempAppDir dir;
  // The pass works on these settings by reference, which lets a host callback change the base URL
  // between two targets.
  test::WorkerRun state;
  RecordingHost host;
  net::HttpClient http;
};

// One target of a check against nginx: what the server and the local folder
// hold, and what the check must decide.
struct TargetCase {
  const char* Listed;    // as in the settings
  const char* ServedAs;  // path below the site folder; nullptr: not on the server
  // Used only when ServedAs is set.
  FileTime ServerTime;
  FileTime LocalTime;     // 0: no local copy
  const char* EntryName;  // nullptr: no entry (current)
  // Read only when EntryName is set; the Pending in the rows for current files is filler.
  EntryState State;
};

TEST_F(CheckPass, DecidesEveryTargetAgainstNginx) {
  VX_REQUIRE_NGINX();
  // The 45 seconds matter: t minus 40 s is 10:20:05, still the same minute, so Current.dll must
  // count as current although the server's copy is 40 s younger.
  const FileTime t = CivilToFileTime({2024, 6, 1, 10, 20, 45});
  const FileTime minute = kTicksPerMinute;
  // The late and early pair guards the use of the full day. On a 12-hour clock late.dll would read
  // 11:30 against 12:30 and early.dll 12:30 against 11:30, and both would be decided the wrong way
  // round.
  const TargetCase cases[] = {
      {"Current.dll", "current.dll", t, t - 40 * kTicksPerSecond, nullptr, EntryState::Pending},
      {"Same.dll", "same.dll", t + 10 * kTicksPerSecond, t - 45 * kTicksPerSecond, nullptr,
       EntryState::Pending},  // both in 10:20
      {"older.dll", "older.dll", t - minute, t, nullptr, EntryState::Pending},
      {"Newer.DLL", "newer.dll", t + minute, t, "Newer.DLL", EntryState::Pending},
      {"missing.dll", "missing.dll", t, 0, "missing.dll", EntryState::Pending},
      {"gone.dll", nullptr, 0, t, "gone.dll", EntryState::Skipped},
      {"Sub\\Deep.Dll", "sub/deep.dll", t + minute, t, "Deep.Dll", EntryState::Pending},
      // 23:30 and 12:30 of one day: a later minute, so fetched.
      {"late.dll", "late.dll", Local(2024, 6, 1, 23, 30), Local(2024, 6, 1, 12, 30), "late.dll",
       EntryState::Pending},
      {"early.dll", "early.dll", Local(2024, 6, 1, 0, 30), Local(2024, 6, 1, 11, 30), nullptr,
       EntryState::Pending},
  };
  // The access log is filtered by this folder name further down, so it must not match lines from
  // other runs.
  const std::string site = test::UniqueName("check");
  std::int64_t pendingBytes = 0;
  ASSERT_TRUE(CreateFolders(dir.Path("Sub")));
  for (const TargetCase& c : cases) {
    // The length is the listed name plus 14 characters, so each Pending file has a size of its
    // own: Newer.DLL gives 9 + 14 = 23.
    const std::string body = std::string(c.Listed) + " on the server";
    if (c.ServedAs) test::WriteServedFile(site + "/" + c.ServedAs, body, c.ServerTime);
    if (c.LocalTime != 0) dir.Write(c.Listed, "local", c.LocalTime);
    // Only rows still to be fetched count: 23 + 25 + 26 + 22 = 96 bytes for the four Pending
    // targets.
    if (c.EntryName && c.State == EntryState::Pending) pendingBytes += body.size();
    state.Settings.FileNames.push_back(c.Listed);
  }
  state.Settings.BaseURL = test::NginxBaseUrl() + site + "/";
  // Cut to the minute so that a failed row stamped with the start of the current minute still
  // passes the lower bound.
  const FileTime before = CutToMinute(NowUtc());

  EXPECT_TRUE(Check());

  std::vector<std::string> order;
  for (const TargetCase& c : cases) {
    if (!c.EntryName) {
      EXPECT_EQ(Find(c.Listed), nullptr) << c.Listed << " is current";
      continue;
    }
    order.push_back(c.EntryName);
    const UpdateEntry* e = Find(c.EntryName);
    // Must be an ASSERT, since the lines after it dereference the pointer.
    ASSERT_NE(e, nullptr) << c.Listed;
    EXPECT_EQ(e->State, c.State) << c.Listed;
    if (c.State == EntryState::Pending) {
      EXPECT_EQ(e->RemoteDate, CutToMinute(c.ServerTime)) << c.Listed;
      EXPECT_EQ(e->RemoteSize, static_cast<std::int64_t>(std::string(c.Listed).size() + 14));
      EXPECT_EQ(e->StatusText, "");
    } else {
      EXPECT_EQ(e->StatusText, texts::kStatusNoFile);
      EXPECT_EQ(e->RemoteSize, 0);
      EXPECT_GE(e->RemoteDate, before) << "a failed request shows the time of the check";
      EXPECT_LE(e->RemoteDate, NowUtc());
    }
  }
  std::vector<std::string> names;
  for (const UpdateEntry& e : state.Work.Entries) names.push_back(e.Name);
  // Comparing the whole list also catches surplus rows and a changed order; the Skipped gone.dll
  // keeps its place among the Pending ones.
  EXPECT_EQ(names, order);
  EXPECT_EQ(test::PendingBytes(state.Work.Entries), pendingBytes);
  EXPECT_EQ(host.Checked.size(), std::size(cases)) << "every listed file is reported";
  EXPECT_EQ(test::Describe(test::RowsFromFacts(host.Checked)), test::Describe(state.Work.Entries))
      << "the facts give the window the worker's entries";
  EXPECT_EQ(host.ConnectionFailures, 0);

  // Requests go out in lower case with "/" for "\", one HEAD per target.
  int heads = 0;
  for (const std::string& line : test::ReadAccessLog()) {
    if (line.find("/" + site + "/") == std::string::npos) continue;
    EXPECT_NE(line.find("\"HEAD /" + site + "/"), std::string::npos) << line;
    ++heads;
  }
  // Current files and the unserved gone.dll cost a request too, so nine targets give nine HEADs,
  // and a repeated request would fail here.
  EXPECT_EQ(heads, static_cast<int>(std::size(cases)));
  bool deepSeen = false;
  for (const std::string& line : test::ReadAccessLog()) {
    // The space after the path ends the match, so a longer path cannot pass for this one.
    deepSeen |= line.find("HEAD /" + site + "/sub/deep.dll ") != std::string::npos;
  }
  EXPECT_TRUE(deepSeen);
}

TEST_F(CheckPass, HeaderGapsAndFailedRequestsFromAScriptedServer) {
  const std::string lastModified = "Last-Modified: Sat, 01 Jun 2024 10:20:45 GMT\r\n";
  CannedServer server({
      {"/nodate-local.dll", Reply("12345")},    // no Last-Modified, local copy exists
      {"/nodate-missing.dll", Reply("12345")},  // no Last-Modified, no local copy
      {"/nolength.dll", Reply("abc", lastModified, false)},
      {"/moved.dll", Reply("", "Location: http://127.0.0.1:1/x\r\n", true, "301 Moved")},
      {"/located.dll", Reply("x", lastModified + "Location: /elsewhere\r\n")},
      {"/notmodified.dll", Reply("", lastModified, true, "304 Not Modified")},
      {"/error.dll", Reply("", "", true, "500 Internal Server Error")},
  });
  // The only local copy in this test. It makes the two replies without a date differ: with a copy
  // nothing is newer, without one the file is fetched whatever its date.
  dir.Write("nodate-local.dll", "local");
  state.Settings.BaseURL = server.BaseUrl();
  state.Settings.FileNames = {"nodate-local.dll", "nodate-missing.dll", "nolength.dll", "moved.dll",
                              "located.dll",      "notmodified.dll",    "error.dll"};
  EXPECT_TRUE(Check());

  EXPECT_EQ(Find("nodate-local.dll"), nullptr) << "a 1899 server date is never newer";
  const UpdateEntry* nodate = Find("nodate-missing.dll");
  ASSERT_NE(nodate, nullptr);
  EXPECT_EQ(nodate->State, EntryState::Pending);
  EXPECT_EQ(nodate->RemoteDate, ZeroDateTime());
  const UpdateEntry* nolength = Find("nolength.dll");
  ASSERT_NE(nolength, nullptr);
  EXPECT_EQ(nolength->State, EntryState::Pending);
  // An unknown length is stored as 0 and does not stop the file from being Pending.
  EXPECT_EQ(nolength->RemoteSize, 0);
  // located.dll gets the same default status as the files found Pending, yet its Location header
  // alone makes it a failed request.
  for (const char* failed : {"moved.dll", "located.dll", "notmodified.dll", "error.dll"}) {
    const UpdateEntry* e = Find(failed);
    ASSERT_NE(e, nullptr) << failed;
    EXPECT_EQ(e->State, EntryState::Skipped) << failed;
    EXPECT_EQ(e->StatusText, texts::kStatusNoFile) << failed;
  }
  EXPECT_EQ(test::PendingBytes(state.Work.Entries), 5 + 0);
  EXPECT_EQ(server.RequestLines().front(), "HEAD /nodate-local.dll");
}

TEST_F(CheckPass, RefusedNamesGetTheirRowInPlaceWithoutARequest) {
  CannedServer server({{"/a.dll", Reply("aa")}, {"/b.dll", Reply("bbb")}});
  state.Settings.BaseURL = server.BaseUrl();
  state.Settings.FileNames = {"..\\outside.dll", "a.dll", "NUL", "b.dll", "reports/Monthly.dll"};
  // Positions in FileNames, counted from 0: the parent-folder path, the device name and the path
  // with a forward slash.
  state.Settings.RefusedNames = {0, 2, 4};
  const FileTime before = CutToMinute(NowUtc());
  EXPECT_TRUE(Check());
  EXPECT_EQ(server.RequestLines(), (std::vector<std::string>{"HEAD /a.dll", "HEAD /b.dll"}));
  std::vector<std::pair<std::string, EntryState>> rows;
  // Only the backslash splits off a folder here: "..\outside.dll" shows as outside.dll, while
  // "reports/Monthly.dll" keeps its whole text.
  for (const UpdateEntry& e : state.Work.Entries) rows.emplace_back(e.Name, e.State);
  // The row shows the name's file-name part, like every row.
  EXPECT_EQ(rows,
            (std::vector<std::pair<std::string, EntryState>>{{"outside.dll", EntryState::Skipped},
                                                             {"a.dll", EntryState::Pending},
                                                             {"NUL", EntryState::Skipped},
                                                             {"b.dll", EntryState::Pending},
                                                             {"reports/Monthly.dll", EntryState::Skipped}}));
  for (const UpdateEntry& e : state.Work.Entries) {
    if (e.State != EntryState::Skipped) continue;
    EXPECT_EQ(e.StatusText, texts::kStatusNoFile) << e.Name;
    EXPECT_EQ(e.RemoteSize, 0) << e.Name;
    EXPECT_GE(e.RemoteDate, before) << e.Name;
  }
  EXPECT_EQ(test::PendingBytes(state.Work.Entries), 2 + 3);
}

// A port nothing listens on: a server that is down.
std::string RefusingBaseUrl() {
  std::string url;
  {
    // The server lives only inside this block. Its port is given up at the closing brace, so the
    // URL has to be copied out first.
    CannedServer gone({});
    url = gone.BaseUrl();
  }
  return url;
}

TEST_F(CheckPass, ServerDownOrNoServerGivesSkippedEntriesOnly) {
  for (const std::string& base : {RefusingBaseUrl(), std::string("/"), std::string("https://127.0.0.1/")}) {
    // A new run per base keeps the rows and the cancel flag of one case out of the next.
    test::WorkerRun run;
    run.Settings.AppDir = dir.AppDir();
    run.Settings.BaseURL = base;
    run.Settings.FileNames = {"a.dll", "b.dll"};
    RecordingHost runHost;
    EXPECT_FALSE(CheckFiles(run.Settings, run.Work, run.Cancel, runHost, http)) << base;
    ASSERT_EQ(run.Work.Entries.size(), 2u) << base;
    for (const UpdateEntry& e : run.Work.Entries) EXPECT_EQ(e.State, EntryState::Skipped) << base;
    // Unlike an unresolvable host, these failures neither request a cancel nor show the box; the
    // Skipped rows are the only sign.
    EXPECT_FALSE(run.Cancel.Requested());
    EXPECT_EQ(test::PendingBytes(run.Work.Entries), 0);
    EXPECT_EQ(runHost.ConnectionFailures, 0);
  }
}

// A label longer than 63 bytes cannot be resolved; the resolver says so
// without asking any name server.
const std::string kUnresolvable = "http://" + std::string(64, 'x') + ".invalid/";

TEST_F(CheckPass, HostNotFoundShowsTheBoxAndStopsChecking) {
  CannedServer server({{"/first.dll", Reply("1234")}});
  // The first target is found newer; the server's name then stops resolving
  // (the URL is read per request).
  state.Settings.BaseURL = server.BaseUrl();
  state.Settings.FileNames = {"first.dll", "second.dll", "third.dll"};
  // Called once first.dll is done, so second.dll is the first name sent to the unresolvable host.
  host.AfterStep = [&](int) { state.Settings.BaseURL = kUnresolvable; };
  EXPECT_TRUE(Check()) << "an earlier newer target still counts";
  EXPECT_EQ(host.ConnectionFailures, 1);
  // The pass itself requests the cancel, and that is what keeps third.dll from being tried.
  EXPECT_TRUE(state.Cancel.Requested());
  ASSERT_EQ(state.Work.Entries.size(), 1u) << "no entry for the unresolved target";
  EXPECT_EQ(state.Work.Entries[0].Name, "first.dll");
  EXPECT_EQ(host.Steps, 1) << "the loop ends at the next check point";
}

TEST_F(CheckPass, HostNotFoundOnTheFirstTarget) {
  state.Settings.BaseURL = kUnresolvable;
  state.Settings.FileNames = {"a.dll", "b.dll"};
  // False here, because no earlier target was found newer.
  EXPECT_FALSE(Check());
  EXPECT_EQ(host.ConnectionFailures, 1);
  EXPECT_TRUE(state.Cancel.Requested());
  EXPECT_TRUE(state.Work.Entries.empty());
}

TEST_F(CheckPass, EmptyListSendsNothing) {
  state.Settings.BaseURL = "/";
  EXPECT_FALSE(Check());
  EXPECT_EQ(host.Steps, 0);
}

// A proxy that demands authentication refuses every name alike: the user is
// told once, naming the proxy, and no further name is sent.
TEST_F(CheckPass, ARefusingProxyEndsTheCheckWithOneMessage) {
  const test::CannedReply refused = Reply("", "", true, "407 Proxy Authentication Required");
  // A client sends a plain HTTP proxy the full URL in the request line, so the replies are keyed
  // by URL instead of by path.
  CannedServer proxy({{"http://updates.invalid/a.dll", refused},
                      {"http://updates.invalid/b.dll", refused},
                      {"http://updates.invalid/c.dll", refused}});
  const std::string proxyUrl = proxy.BaseUrl();  // http://127.0.0.1:PORT/
  net::NetworkOptions options;
  options.Proxy = proxyUrl.substr(7, proxyUrl.size() - 8);
  http.SetNetworkOptions(options);
  // The reserved .invalid name cannot resolve, but behind a proxy the client need not look it up,
  // so no connection failure is counted.
  state.Settings.BaseURL = "http://updates.invalid/";
  state.Settings.FileNames = {"a.dll", "b.dll", "c.dll"};
  EXPECT_FALSE(Check());
  EXPECT_EQ(host.Refusals, std::vector<net::HttpError>{net::HttpError::Proxy});
  EXPECT_EQ(host.ConnectionFailures, 0);
  EXPECT_EQ(proxy.RequestLines(), std::vector<std::string>{"HEAD http://updates.invalid/a.dll"});
  // Names that were not sent still get their Skipped row, whereas an unresolvable host leaves
  // none.
  ASSERT_EQ(state.Work.Entries.size(), 3u);
  for (const UpdateEntry& e : state.Work.Entries) {
    EXPECT_EQ(e.State, EntryState::Skipped) << e.Name;
    EXPECT_EQ(e.StatusText, texts::kStatusNoFile) << e.Name;
  }
}

// The rows stop at the cancel. Requests sent ahead of it may already have
// gone out; the client then carries the next request as if they never had.
TEST_F(CheckPass, CancelIsSeenBeforeEachTarget) {
  CannedServer server({{"/a.dll", Reply("a")}, {"/b.dll", Reply("bb")}, {"/c.dll", Reply("ccc")}});
  for (int stopAfter = 0; stopAfter < 3; ++stopAfter) {
    test::WorkerRun run;
    run.Settings.AppDir = dir.AppDir();
    run.Settings.BaseURL = server.BaseUrl();
    run.Settings.FileNames = {"a.dll", "b.dll", "c.dll"};
    RecordingHost cancelling;
    cancelling.AfterStep = [&](int step) {
      if (step == stopAfter) run.Cancel.Request();
    };
    // The server serves all three rounds and its record keeps growing, so each round counts from
    // here.
    const std::size_t requestsBefore = server.RequestLines().size();
    EXPECT_TRUE(CheckFiles(run.Settings, run.Work, run.Cancel, cancelling, http));
    // Steps count from 0: a cancel after step 0 leaves one row, after step 2 all three.
    EXPECT_EQ(run.Work.Entries.size(), static_cast<std::size_t>(stopAfter + 1));
    // A request the series sent ahead may reach the server's record only
    // after the pass has returned: count once the next request is answered,
    // which the server records before it replies.
    const net::HttpResult next = http.Head(server.BaseUrl() + "b.dll");
    ASSERT_TRUE(next.Ok()) << next.Text;
    // The three bodies are 1, 2 and 3 bytes long, so a length of 2 shows that the client did not
    // take a leftover reply for a.dll or c.dll as the answer.
    EXPECT_EQ(next.ContentLength, 2);
    // The extra 1 is the HEAD for b.dll just sent by the test. With a cancel after step 0, the
    // pass may have sent between 1 and 3 requests.
    const std::size_t sent = server.RequestLines().size() - requestsBefore - 1;
    EXPECT_GE(sent, static_cast<std::size_t>(stopAfter + 1));
    EXPECT_LE(sent, 3u);
  }
}

}  // namespace
}  // namespace vx
