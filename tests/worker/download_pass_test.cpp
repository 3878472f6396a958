/*
 * These tests run the download pass against a local HTTP server and a temporary application
 * folder, then check what is left on disk and in the entry list. DownloadFiles takes pending
 * entries in order, fetches each from the base URL, stages it under "Update\" and stamps it with
 * the server's time. It reports each entry it reaches to the host, and once more past the last.
 * That next step is where a fetched entry turns from Pending to Done, which the cancel and reach
 * tests depend on. A failed transfer ends the pass with false, while a cancel ends it with true.
 */
#include "worker/download_pass.h"

#include <gtest/gtest.h>

#include "core/app_paths.h"
#include "core/texts.h"
#include "net/http_client.h"
#include "support/nginx_env.h"
#include "support/worker_fixture.h"
#include "sys/files.h"
#include "sys/local_time.h"
#include "sys/text_rules.h"
#include "worker/host_progress.h"
#include "worker/staging.h"

namespace vx {
namespace {

using namespace std::string_literals;
using test::CannedReply;
using test::CannedServer;
using test::PendingEntry;
using test::RecordingHost;
using test::Reply;
using test::TempAppDir;

// The 45 seconds matter: staged files must carry CutToMinute of this time, so a stamp that kept
// the seconds would fail the comparison.
const FileTime kServerTime = CivilToFileTime({2024, 6, 1, 10, 20, 45});

// gtest builds a new fixture for each test, so folder, entries and host start fresh. Tests that
// loop over cases with their own folder and run share only the HTTP client between cases.
class DownloadPass : public ::testing::Test {
 protected:
  void SetUp() override {
    state.Settings.AppDir = dir.AppDir();
    // The extensions stand in one string without separators, and a name's extension selects text
    // mode when it occurs anywhere inside it. That is why ".t" and ".in" count as text below.
    state.Settings.TextFileExt = ".txt.ini";
    http.SetTimeouts(std::chrono::seconds(5), std::chrono::seconds(5));
  }
  bool Download() { return DownloadFiles(state.Settings, state.Work, state.Cancel, host, http); }
  // Files in the staging folder, without the folder name.
  std::vector<std::string> Staged() const {
    std::vector<std::string> names;
    for (const std::string& f : dir.ListFiles()) {
      // rfind with position 0 is a prefix test, and 7 is the length of "Update\", so
      // "Update\a.dll" becomes "a.dll". A leftover under any other name in that folder is returned
      // too, which is what the "no partial file" checks rely on.
      if (f.rfind("Update\\", 0) == 0) names.push_back(f.substr(7));
    }
    return names;
  }

  TempAppDir dir;
  test::WorkerRun state;
  RecordingHost host;
  net::HttpClient http;
};

// Served is the body the server sends, Staged the exact bytes expected on disk afterwards.
struct BodyCase {
  const char* Name;
  std::string Served;
  std::string Staged;
};

TEST_F(DownloadPass, StagesExactBytesInBothModes) {
  VX_REQUIRE_NGINX();
  // In text mode a lone LF, a lone CR and a CR LF pair each become one CR LF, and a last line
  // without an end gets one: "x\ry" turns into "x\r\ny\r\n". An empty body stays empty. Binary
  // bodies keep every byte, a zero byte and a bare CR included. The s suffix is needed where a
  // zero byte occurs, as a plain literal would end there.
  const BodyCase cases[] = {
      {"a.txt", "a\nb", "a\r\nb\r\n"},
      {"crlf.INI", "x\r\ny\r\n", "x\r\ny\r\n"},
      {"setup.in", "x\ry", "x\r\ny\r\n"},  // ".in" occurs inside ".txt.ini"
      {"notes.t", "1\n\n2", "1\r\n\r\n2\r\n"},
      {"zero.txt", "a\0\nb"s, "a\0\r\nb\r\n"s},
      {"empty.txt", "", ""},
      {"app.dll", "a\nb\r\0\xff"s, "a\nb\r\0\xff"s},
      {"Makefile", "a\nb", "a\nb"},  // no extension: binary
      {"empty.bin", "", ""},
  };
  const std::string site = test::UniqueName("modes");
  // The new a.txt is only 6 bytes, so if staging wrote over this copy without replacing it, the
  // old tail would show up in the comparison.
  dir.Write("Update\\a.txt", "an earlier staged copy that is longer than the new one");
  for (const BodyCase& c : cases) {
    // Served under the lower-case name while the entry keeps its own spelling. On a server that
    // tells case apart, "crlf.INI" and "Makefile" are found only if the pass asks in lower case.
    test::WriteServedFile(site + "/" + LowerCase(c.Name), c.Served, kServerTime);
    // The entry's size is that of the transfer, not of the staged file: a.txt is listed with 3
    // bytes although 6 are staged.
    state.Work.Entries.push_back(PendingEntry(c.Name, c.Served.size(), kServerTime));
  }
  state.Settings.BaseURL = test::NginxBaseUrl() + site + "/";

  EXPECT_TRUE(Download());
  for (const BodyCase& c : cases) {
    EXPECT_EQ(dir.Read("Update\\" + std::string(c.Name)), c.Staged) << c.Name;
    EXPECT_EQ(GetLastWriteTime(dir.Path("Update\\" + std::string(c.Name))), CutToMinute(kServerTime))
        << c.Name;
  }
  for (const UpdateEntry& e : state.Work.Entries) {
    EXPECT_EQ(e.State, EntryState::Done) << e.Name;
    EXPECT_EQ(e.StatusText, texts::kStatusDone);
  }
  EXPECT_EQ(Staged().size(), std::size(cases)) << "no partial file left behind";
}

TEST_F(DownloadPass, ReceivedFileThatCannotBePutInPlaceFailsThePass) {
  // A folder with a file in it holds b.bin's staged name. The body arrives
  // whole, but the file cannot take its name: the pass fails as for a cut
  // transfer, and no partial or staged copy of b.bin is left.
  ASSERT_TRUE(CreateFolders(dir.Path("Update\\b.bin\\")));
  dir.Write("Update\\b.bin\\inside.txt", "x");
  CannedServer server({{"/a.bin", Reply("first")}, {"/b.bin", Reply("second")}, {"/c.bin", Reply("third")}});
  state.Settings.BaseURL = server.BaseUrl();
  state.Work.Entries = {PendingEntry("a.bin", 5, kServerTime), PendingEntry("b.bin", 6, kServerTime),
                        PendingEntry("c.bin", 5, kServerTime)};
  EXPECT_FALSE(Download());
  EXPECT_EQ(dir.Read("Update\\a.bin"), "first");
  EXPECT_FALSE(FileExists(paths::Partial(state.Settings.AppDir, "b.bin")));
  EXPECT_EQ(dir.Read("Update\\b.bin\\inside.txt"), "x");
  // For c.bin only the absence of a partial file is asserted, not whether it was requested or
  // staged.
  EXPECT_FALSE(FileExists(paths::Partial(state.Settings.AppDir, "c.bin")));
}

TEST_F(DownloadPass, TheSameNameListedInTwoFoldersIsFetchedTwiceOntoOneStagedCopy) {
  // "one\lib.dll" and "two\lib.dll" both fetch lib.dll: the second transfer
  // reopens the partial file the first may still be finishing.
  CannedServer server({{"/lib.dll", Reply("library")}, {"/other.dll", Reply("other")}});
  state.Settings.BaseURL = server.BaseUrl();
  state.Work.Entries = {PendingEntry("lib.dll", 7, kServerTime), PendingEntry("lib.dll", 7, kServerTime),
                        PendingEntry("other.dll", 5, kServerTime)};
  EXPECT_TRUE(Download());
  EXPECT_EQ(dir.Read("Update\\lib.dll"), "library");
  EXPECT_EQ(dir.Read("Update\\other.dll"), "other");
  // Three entries leave two names, since both lib.dll entries end in the same staged file.
  EXPECT_EQ(Staged(), (std::vector<std::string>{"lib.dll", "other.dll"})) << "no partial file left behind";
  for (const UpdateEntry& e : state.Work.Entries) EXPECT_EQ(e.State, EntryState::Done) << e.Name;
}

TEST_F(DownloadPass, LineEndSplitAcrossPiecesInTextMode) {
  // The scripted server sends bodies three bytes at a time.
  CannedServer server({{"/split.txt", Reply("ab\r\ncd\re\r")}, {"/lf.ini", Reply("12\n34\n")}});
  // split.txt arrives as "ab\r", "\ncd", "\re\r". The CR that ends the first piece and the LF that
  // starts the second are one line end, so the converter has to remember the CR between writes.
  // The CR at the very end already closes its line and must not get a second line end.
  state.Settings.BaseURL = server.BaseUrl();
  state.Work.Entries = {PendingEntry("split.txt", 9, kServerTime), PendingEntry("lf.ini", 6, kServerTime)};
  EXPECT_TRUE(Download());
  EXPECT_EQ(dir.Read("Update\\split.txt"), "ab\r\ncd\r\ne\r\n");
  EXPECT_EQ(dir.Read("Update\\lf.ini"), "12\r\n34\r\n");
  EXPECT_EQ(server.RequestLines(), (std::vector<std::string>{"GET /split.txt", "GET /lf.ini"}));
}

TEST_F(DownloadPass, FailedTransferEndsThePassAndLeavesNoPartialFile) {
  CannedReply cut = Reply(std::string(100, 'b'));
  // The reply still announces 100 bytes but the connection delivers 40, so the transfer ends
  // early.
  cut.SendBytes = 40;
  struct FailCase {
    const char* What;
    CannedReply Second;
  };
  const FailCase cases[] = {
      {"cut mid-body", cut},
      {"gone since the check", Reply("", "", true, "404 Not Found")},
      {"redirect", Reply("", "Location: /elsewhere\r\n", true, "302 Found")},
  };
  // Each case needs its own folder and run, because the checks start from Pending entries and an
  // empty staging folder. The HTTP client is shared, so a failed transfer must not spoil the next
  // case's first fetch.
  for (const FailCase& c : cases) {
    TempAppDir fresh;
    CannedServer server({{"/a.bin", Reply("first")}, {"/b.bin", c.Second}, {"/c.bin", Reply("third")}});
    test::WorkerRun run;
    run.Settings.AppDir = fresh.AppDir();
    run.Settings.BaseURL = server.BaseUrl();
    run.Work.Entries = {PendingEntry("a.bin", 5, kServerTime), PendingEntry("b.bin", 100, kServerTime),
                        PendingEntry("c.bin", 5, kServerTime)};
    RecordingHost runHost;
    EXPECT_FALSE(DownloadFiles(run.Settings, run.Work, run.Cancel, runHost, http)) << c.What;
    EXPECT_EQ(fresh.Read("Update\\a.bin"), "first") << c.What;
    EXPECT_FALSE(fresh.Exists("Update\\b.bin")) << c.What;
    EXPECT_FALSE(FileExists(paths::Partial(run.Settings.AppDir, "b.bin"))) << c.What;
    EXPECT_FALSE(fresh.Exists("Update\\c.bin")) << c.What;
    EXPECT_EQ(run.Work.Entries[0].State, EntryState::Done) << c.What;
    EXPECT_EQ(run.Work.Entries[1].State, EntryState::Pending) << c.What;
    EXPECT_EQ(run.Work.Entries[2].State, EntryState::Pending) << c.What;
    // Two requests mean c.bin was never asked for after the failure. In the redirect case it also
    // shows that the new location was not followed, which would have added a request.
    EXPECT_EQ(server.RequestLines().size(), 2u) << c.What;
  }
}

TEST_F(DownloadPass, StagedFileThatCannotBeWrittenFailsThePass) {
  CannedServer server({{"/a.bin", Reply("first")}});
  state.Settings.BaseURL = server.BaseUrl();
  state.Settings.AppDir = dir.AppDir() + "NoSuchFolder\\";  // no staging folder below it
  state.Work.Entries = {PendingEntry("a.bin", 5, kServerTime)};
  EXPECT_FALSE(Download());
  // An entry turns Done only once its file is staged, so a later run still sees this one as work
  // to do.
  EXPECT_EQ(state.Work.Entries[0].State, EntryState::Pending);
}

// Stamped tells whether Remote, cut to the minute, must become the file's time, or the file keeps
// the time of writing.
struct StampCase {
  const char* What;
  FileTime Remote;
  bool Stamped;
};

// A DOS date holds the years 1980 to 2107. Server times outside that range are not applied, and
// the download still succeeds.
TEST_F(DownloadPass, StampsTheServerMinuteWithinTheDosRange) {
  const StampCase cases[] = {
      {"server minute", kServerTime, true},
      {"1980, first local year a DOS time holds", test::Local(1980, 1, 1, 12, 0), true},
      {"no Last-Modified (1899)", ZeroDateTime(), false},
      {"before 1980", test::Local(1975, 5, 5, 5, 5), false},
      {"after 2107", test::Local(2108, 1, 2, 0, 0), false},
  };
  CannedServer server({{"/f.dll", Reply("body")}});
  state.Settings.BaseURL = server.BaseUrl();
  for (const StampCase& c : cases) {
    state.Work.Entries = {PendingEntry("f.dll", 4, c.Remote)};
    // Two seconds of slack on either side absorb the difference between clock and file time
    // resolution. The lower bound also catches a stale stamp: each case stages f.dll again, and
    // the 1980 stamp of an earlier case would fall far below it.
    const FileTime before = NowUtc() - 2 * kTicksPerSecond;
    EXPECT_TRUE(Download()) << c.What;
    const auto written = GetLastWriteTime(dir.Path("Update\\f.dll"));
    ASSERT_TRUE(written) << c.What;
    if (c.Stamped) {
      EXPECT_EQ(*written, CutToMinute(c.Remote)) << c.What;
    } else {
      EXPECT_GE(*written, before) << c.What << ": keeps the time it was written";
      EXPECT_LE(*written, NowUtc() + 2 * kTicksPerSecond) << c.What;
    }
  }
}

TEST_F(DownloadPass, ReachesSkippedEntriesInTheMiddleAndAtTheEnd) {
  CannedServer server({{"/a.dll", Reply("aaaa")}, {"/c.dll", Reply("cc")}});
  state.Settings.BaseURL = server.BaseUrl();
  UpdateEntry skipped;
  skipped.State = EntryState::Skipped;
  skipped.StatusText = texts::kStatusNoFile;
  UpdateEntry b = skipped, d = skipped;
  b.Name = "b.dll";
  d.Name = "d.dll";
  state.Work.Entries = {PendingEntry("a.dll", 4, kServerTime), b, PendingEntry("c.dll", 2, kServerTime), d};
  std::vector<EntryState> statesAtReach;
  // The step number is the index of the entry being reached, so step k looks back at entry k - 1.
  // Step 0 has nothing before it, and step 4, past the last entry, reads the state of entry 3.
  host.AfterStep = [&](int step) {
    // The entry before the one reached is already Done when it was fetched.
    if (step > 0) statesAtReach.push_back(state.Work.Entries[step - 1].State);
  };
  EXPECT_TRUE(Download());
  // Every entry is reached, a skipped one too, and once more past the last
  // (the window presents these facts: tests/window/run_presenter_test).
  using Reach = RecordingHost::Reach;
  // The flag is true just for the two skipped entries, 1 and 3. The closing step carries index 4,
  // the number of entries, and false.
  EXPECT_EQ(host.Reached, (std::vector<Reach>{{0, false}, {1, true}, {2, false}, {3, true}, {4, false}}));
  EXPECT_EQ(statesAtReach, (std::vector<EntryState>{EntryState::Done, EntryState::Skipped, EntryState::Done,
                                                    EntryState::Skipped}));
  const EntryState states[] = {EntryState::Done, EntryState::Skipped, EntryState::Done, EntryState::Skipped};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(state.Work.Entries[k].State, states[k]) << k;
  EXPECT_EQ(state.Work.Entries[1].StatusText, texts::kStatusNoFile);
  EXPECT_EQ(server.RequestLines(), (std::vector<std::string>{"GET /a.dll", "GET /c.dll"}));
  EXPECT_EQ(Staged(), (std::vector<std::string>{"a.dll", "c.dll"}));
}

TEST_F(DownloadPass, CancelTakesEffectAtTheNextEntry) {
  struct CancelCase {
    int DuringFetchOf;  // -1: before the pass
    std::vector<EntryState> States;
    std::vector<std::string> Staged;
  };
  const EntryState P = EntryState::Pending, D = EntryState::Done;
  const CancelCase cases[] = {
      {-1, {P, P, P}, {}},
      {0, {P, P, P}, {"a.dll"}},  // the running transfer completes and is staged
      {1, {D, P, P}, {"a.dll", "b.dll"}},
      {2, {D, D, D}, {"a.dll", "b.dll", "c.dll"}},  // the extra step still runs
  };
  CannedServer server({{"/a.dll", Reply("aaaa")}, {"/b.dll", Reply("bbbb")}, {"/c.dll", Reply("cccc")}});
  for (const CancelCase& c : cases) {
    TempAppDir fresh;
    test::WorkerRun run;
    run.Settings.AppDir = fresh.AppDir();
    run.Settings.BaseURL = server.BaseUrl();
    run.Work.Entries = {PendingEntry("a.dll", 4, kServerTime), PendingEntry("b.dll", 4, kServerTime),
                        PendingEntry("c.dll", 4, kServerTime)};
    if (c.DuringFetchOf < 0) run.Cancel.Request();
    RecordingHost cancelling;
    // Called as a transfer begins. To cancel during entry 1, this waits for Steps to be 2: entries
    // 0 and 1 have been handed over by then.
    cancelling.OnBegin = [&](std::int64_t) {
      // Steps counts the hand-offs so far: entry k is fetched after k + 1.
      if (cancelling.Steps == c.DuringFetchOf + 1) run.Cancel.Request();
    };
    HostProgress progress(cancelling);
    // The listener links the client's progress to the host; without it OnBegin would not fire. It
    // is declared after progress so that it detaches first, before the objects it points to go
    // away, while the shared client lives on.
    ScopedProgressListener attach(http, progress);
    EXPECT_TRUE(DownloadFiles(run.Settings, run.Work, run.Cancel, cancelling, http)) << c.DuringFetchOf;
    std::vector<EntryState> states;
    for (const UpdateEntry& e : run.Work.Entries) states.push_back(e.State);
    EXPECT_EQ(states, c.States) << c.DuringFetchOf;
    std::vector<std::string> staged;
    // No prefix check is needed here: the folder starts empty and the pass writes only below
    // "Update\".
    for (const std::string& f : fresh.ListFiles()) staged.push_back(f.substr(7));
    EXPECT_EQ(staged, c.Staged) << c.DuringFetchOf;
  }
}

TEST_F(DownloadPass, NoEntriesIsASuccess) {
  state.Settings.BaseURL = "/";
  EXPECT_TRUE(Download());
  // The extra step past the last entry is not taken when there are no entries, whereas four
  // entries give five steps.
  EXPECT_EQ(host.Steps, 0);
}

}  // namespace
}  // namespace vx
