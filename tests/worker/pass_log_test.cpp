// What the worker's passes leave in the run log: every decision of the check
// with both times compared, a file that is not staged, and every install
// step with the system's error code when it fails.
#include "worker/pass_log.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "net/http_client.h"
#include "support/captured_log.h"
#include "support/worker_fixture.h"
#include "sys/files.h"
#include "worker/check_pass.h"
#include "worker/install_pass.h"
#include "worker/staging.h"

namespace vx {
namespace {

using test::CannedServer;
using test::CapturedLog;
using test::DoneEntry;
using test::RecordingHost;
using test::Reply;
using test::TempAppDir;

// "error 2 (...)" -> "error N": the codes and texts differ between systems.
std::string AnyCode(const std::string& message) {
  // The parenthesised system text is optional in the pattern, so a bare "error 5" and "error 5
  // (Access is denied.)" both become "error N". The match ends at the first closing parenthesis.
  return std::regex_replace(message, std::regex(R"(error \d+( \([^)]*\))?)"), "error N");
}

// Runs the check over five names whose server and local times differ in chosen ways, then compares
// the whole decision log, so a change to the wording or order of a decision line fails here.
TEST(PassLog, EveryCheckDecisionWithTheTimesCompared) {
  const auto at = [](int minute, int second) { return CivilToFileTime({2024, 6, 1, 10, minute, second}); };
  // The body lengths are the byte counts expected in the log: "12345" gives 5 bytes and "12" gives
  // 2. gone.dll has no reply here, which makes its request fail, and undated.dll is served without
  // a Last-Modified header.
  CannedServer server({
      {"/newer.dll", Reply("12345", "Last-Modified: Sat, 01 Jun 2024 10:21:00 GMT\r\n")},
      {"/same.dll", Reply("1", "Last-Modified: Sat, 01 Jun 2024 10:20:50 GMT\r\n")},
      {"/absent.dll", Reply("12", "Last-Modified: Sat, 01 Jun 2024 10:20:50 GMT\r\n")},
      {"/undated.dll", Reply("123")},
  });
  TempAppDir dir;
  // newer.dll is only 15 seconds behind the server (10:20:45 against 10:21:00) but in an earlier
  // minute, so it is fetched. same.dll is 45 seconds behind (10:20:05 against 10:20:50) within one
  // minute, so it stays.
  dir.Write("newer.dll", "local", at(20, 45));
  dir.Write("same.dll", "local", at(20, 5));
  dir.Write("gone.dll", "local", at(20, 5));
  dir.Write("undated.dll", "local", at(20, 5));
  test::WorkerRun state;
  state.Settings.AppDir = dir.AppDir();
  state.Settings.BaseURL = server.BaseUrl();
  // The decisions are expected in this order, and the loop at the end finds each name again by its
  // index. absent.dll was never written to AppDir, hence "no copy".
  state.Settings.FileNames = {"newer.dll", "same.dll", "absent.dll", "gone.dll", "undated.dll"};
  RecordingHost host;
  net::HttpClient http;

  CapturedLog log;
  CheckFiles(state.Settings, state.Work, state.Cancel, host, http);
  const auto lines = log.Lines();
  std::vector<std::string> decisions;
  for (const auto& line : lines) {
    if (line.Area == "check") decisions.push_back(line.Severity + " " + line.Message);
  }
  // A missing server time does not count as newer: undated.dll is reported as current and keeps
  // its local copy. A failed request is a warning and fetches nothing either.
  EXPECT_EQ(
      decisions,
      (std::vector<std::string>{
          "INFO newer.dll: newer on the server, to fetch, 5 bytes (server 2024-06-01 10:21:00 UTC, local "
          "2024-06-01 10:20:45 UTC, compared to the minute)",
          "INFO same.dll: current (server 2024-06-01 10:20:50 UTC, local 2024-06-01 10:20:05 UTC, compared "
          "to the minute)",
          "INFO absent.dll: newer on the server, to fetch, 2 bytes (server 2024-06-01 10:20:50 UTC, local "
          "no copy, compared to the minute)",
          "WARN gone.dll: missing on the server (its request failed), not fetched",
          "INFO undated.dll: current (server none, local 2024-06-01 10:20:05 UTC, compared to the minute)",
      }));
  // Each decision follows the request it rests on.
  ASSERT_EQ(lines.size(), 10u);
  for (std::size_t i = 0; i < lines.size(); i += 2) {
    EXPECT_EQ(lines[i].Area, "net");
    EXPECT_NE(lines[i].Message.find("/" + state.Settings.FileNames[i / 2] + ": "), std::string::npos)
        << lines[i].Message;
  }
}

// A name that is never asked about says why: the name rules refused it, or
// the server stopped answering before its turn.
TEST(PassLog, NamesNotAskedSayWhy) {
  // Declared outside the block so that the address outlives the server it came from.
  std::string gone;
  {
    CannedServer server(std::map<std::string, test::CannedReply>{});
    gone = server.BaseUrl();  // nothing listens there once it is closed
  }
  TempAppDir dir;
  test::WorkerRun state;
  state.Settings.AppDir = dir.AppDir();
  state.Settings.BaseURL = gone;
  state.Settings.FileNames = {"..\\out.dll", "a.dll", "b.dll", "NUL.txt"};
  // Indexes into FileNames: 0 is "..\out.dll" and 3 is "NUL.txt". They are set by hand, so
  // reordering the names means changing them too.
  state.Settings.RefusedNames = {0, 3};
  RecordingHost host;
  net::HttpClient http;

  CapturedLog log;
  CheckFiles(state.Settings, state.Work, state.Cancel, host, http);
  // The refused first name does not end the check, since a.dll is still requested. The failed
  // connection for a.dll is what stops b.dll from being asked, and NUL.txt, although it comes
  // after the stop, still reports its own refusal.
  EXPECT_EQ(
      log.Messages("check"),
      (std::vector<std::string>{
          "..\\out.dll: refused by the name rules (a part ends in a dot or a blank, as . and .. do), never "
          "requested, not fetched",
          "a.dll: missing on the server (its request failed), not fetched",
          "b.dll: not asked, the server stopped answering earlier in this check, not fetched",
          "NUL.txt: refused by the name rules (a part names a device), never requested, not fetched",
      }));
}

// Takes four entries through one install pass, each ending differently: a complete install, a
// failed backup move, a missing staged copy and the updater's own file. The expected steps show
// where each one stops and that the next still gets its turn.
TEST(PassLog, InstallStepsAndTheirErrorCodes) {
  TempAppDir dir;
  dir.Write("a.dll", "current");
  dir.Write("Backup\\a.dll", "older");
  dir.Write("Update\\a.dll", "fetched");
  dir.Write("b.dll", "current b");
  dir.Write("Update\\b.dll", "fetched b");
  // A folder where b.dll's backup copy should go: the move there fails.
  ASSERT_TRUE(CreateFolders(dir.Path("Backup\\b.dll")));
  // With a file inside, the folder cannot be removed as an empty one, so it stays in the way of
  // the move.
  dir.Write("Backup\\b.dll\\inside", "x");
  test::WorkerRun state;
  state.Settings.AppDir = dir.AppDir();
  state.Settings.OwnName = "VxUpdate.exe";
  // c.dll is listed as done, yet nothing was written to Update for it, so its install ends at the
  // first lookup. The last entry equals OwnName and is left in Update.
  state.Work.Entries = {DoneEntry("a.dll"), DoneEntry("b.dll"), DoneEntry("c.dll"),
                        DoneEntry("VxUpdate.exe")};

  CapturedLog log;
  InstallFiles(state.Settings, state.Work, state.Cancel);
  std::vector<std::string> steps;
  // No filter on the area here: every line logged during the pass has to appear in the expected
  // list.
  for (const auto& line : log.Lines()) steps.push_back(line.Severity + " " + AnyCode(line.Message));
  // Removing a leftover reports "done" even though this test created none. After its failed move
  // b.dll cleans up the unused backup copy and never reaches the step that replaces the current
  // file.
  EXPECT_EQ(steps, (std::vector<std::string>{
                       "INFO a.dll: remove a leftover backup copy: done",
                       "INFO a.dll: link or copy the current copy for Backup: done",
                       "INFO a.dll: move the backup copy into Backup: done",
                       "INFO a.dll: move the new copy over the current one: done",
                       "INFO b.dll: remove a leftover backup copy: done",
                       "INFO b.dll: link or copy the current copy for Backup: done",
                       "WARN b.dll: move the backup copy into Backup: failed, error N",
                       "INFO b.dll: remove the unused backup copy: done",
                       "WARN c.dll: find the new copy in Update: failed, error N",
                       "INFO VxUpdate.exe: the running updater; its new copy waits in Update for the script",
                   }));
  // The backup is made by linking or copying, so the current file never leaves its place and a
  // failed backup step costs nothing.
  EXPECT_EQ(dir.Read("b.dll"), "current b");
}

TEST(PassLog, AFileThatIsNotStagedSaysWhy) {
  // The head of cut.dll promises 9 bytes but only 3 follow, so the transfer ends short.
  CannedServer server(
      {{"/ok.dll", Reply("fine")},
       {"/cut.dll", {"HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\n", "abc", std::size_t{3}}}});
  TempAppDir dir;
  test::WorkerRun state;
  state.Settings.AppDir = dir.AppDir();
  state.Settings.BaseURL = server.BaseUrl();
  net::HttpClient http;
  UpdateEntry cut;
  cut.Name = "cut.dll";
  UpdateEntry inMissingFolder;
  // The server can deliver ok.dll in full, which leaves the missing folder as the only reason for
  // the second failure.
  inMissingFolder.Name = "ok.dll";

  CapturedLog log;
  EXPECT_FALSE(FetchToStaging(state.Settings, state.Work, http, cut));
  state.Settings.AppDir = dir.Path("missing\\");  // no Update folder there
  EXPECT_FALSE(FetchToStaging(state.Settings, state.Work, http, inMissingFolder));
  EXPECT_FALSE(FolderExists(dir.Path("missing"))) << "a run whose folders are gone makes none";
  std::vector<std::string> fetch;
  for (const auto& line : log.Lines()) {
    if (line.Area == "fetch") fetch.push_back(line.Severity + " " + AnyCode(line.Message));
  }
  // ok.dll gives two warnings, first the cause with the full path of the partial file, then the
  // consequence for the run.
  EXPECT_EQ(fetch, (std::vector<std::string>{
                       "WARN cut.dll: not staged (not received in full); this run installs nothing",
                       "WARN cannot create " + dir.Path("missing\\Update\\receiving.vxpart\\ok.dll.vxpart") +
                           ": error N",
                       "WARN ok.dll: not staged (not received in full); this run installs nothing",
                   }));
}

}  // namespace
}  // namespace vx
