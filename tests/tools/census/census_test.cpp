// The census over hand-made logs: each desk once at its newest line, files
// in any order and layout, stale desks, trouble, the day chart, and the
// text, JSON and HTML outputs of the command.
#include "commands/census_command.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "census/summary.h"
#include "support/temp_folder.h"

namespace vx::publish::census {
namespace {

// Builds the report a desk sends, as key=value pairs parted by "; ". The bucket is fixed at "-",
// which the JSON output shows as null.
std::string Report(const char* id, std::uint64_t seq, const char* last, const char* ring = "-") {
  return std::string("id=") + id + "; v=1.0.0.0; seq=" + std::to_string(seq) + "; ring=" + ring +
         "; bucket=-; last=" + last;
}

// An nginx line at a day of December 2026 and an hour, UTC.
std::string Nginx(int day, int hour, const std::string& report) {
  // The time in brackets takes 28 characters, as in "[17/Dec/2026:08:00:00 +0000]", so 64 bytes
  // leave room.
  char time[64];
  std::snprintf(time, sizeof time, "[%02d/Dec/2026:%02d:00:00 +0000]", day, hour);
  return std::string("10.0.0.1 - - ") + time +
         " \"GET /app/vxupdate.manifest HTTP/1.1\" 200 900 \"-\" \"Mozilla/3.0 (compatible; Indy Library)\" "
         "\"" +
         report + "\"\n";
}

// code starts at -1, a value no test expects, so a result that was not filled in cannot pass for a
// finished run.
struct CensusOutput {
  int code = -1;
  std::string out, err;
};

// Runs the command in this process. The arguments are taken by value because the command's own
// name is put in front of them, and both streams are copied out once the command has returned.
CensusOutput Census(std::vector<std::string> args) {
  args.insert(args.begin(), "census");
  std::ostringstream out, err;
  CensusOutput run;
  // Stands in for the tool's usage handler: the problem goes to the error stream and 2 is
  // returned, which is how the tests tell a bad command line from a failed run (1).
  const auto usage = [&](const std::string& problem) {
    err << problem << "\n";
    return 2;
  };
  run.code = RunCensusCommandLine(args, CommandContext{0, out, err, usage});
  run.out = out.str();
  run.err = err.str();
  return run;
}

class CensusRun : public ::testing::Test {
 protected:
  // The path as the admin gives it: the system's own form.
  std::string Native(const std::string& name) const { return (folder.NativePath() / name).string(); }
  // Returns the path in the form the command line takes, so a call can be passed on directly. The
  // temporary stream closes at the end of its statement, before the command opens the file.
  std::string Write(const std::string& name, const std::string& bytes) {
    std::ofstream(Native(name), std::ios::binary) << bytes;
    return Native(name);
  }
  test::TempFolder folder;
};

TEST_F(CensusRun, NewestLineWinsWhateverTheFileOrderAndStaleDesksAreApart) {
  // Desk a took publication 2 on the 16th after 1; b still holds 1 and its
  // last list was refused; c was last seen on the 1st: stale in a 7-day
  // window ending on the 17th. The newer file is named first.
  const std::string newer =
      Write("access.log", Nginx(16, 9, Report("000000000000000a", 2, "installed")) +
                              Nginx(17, 8, Report("000000000000000b", 1, "bad-signature")) +
                              "not a log line at all\n");
  // The last line is cut at 40 characters: 13 for the address part and 27 of the 28 of the time,
  // so the closing bracket is missing and the line is malformed.
  const std::string older =
      Write("access.log.1", Nginx(15, 9, Report("000000000000000a", 1, "current")) +
                                Nginx(1, 9, Report("000000000000000c", 1, "current")) +
                                Nginx(17, 9, Report("000000000000000a", 2, "current")).substr(0, 40) + "\n");
  const CensusOutput run = Census({newer, older, "--json"});
  EXPECT_EQ(run.code, 0) << run.err;
  const std::string& json = run.out;
  // The census is dated by the newest report, desk b's at 08:00 on the 17th. The cut line says
  // 09:00 on that day, but a malformed line does not move the date.
  EXPECT_NE(json.find("\"as_of\": \"2026-12-17 08:00:00\""), std::string::npos) << json;
  // Desks a and b. The stale desk c is left out here and in the shares below, which is why
  // sequence 1 counts one desk and not two.
  EXPECT_NE(json.find("\"desks\": 2,"), std::string::npos) << json;
  EXPECT_NE(json.find("\"by_sequence\": [{\"sequence\": 2, \"desks\": 1, \"share\": 0.5}, "
                      "{\"sequence\": 1, \"desks\": 1, \"share\": 0.5}]"),
            std::string::npos)
      << json;
  EXPECT_NE(json.find("\"by_last\": {\"installed\": 1, \"bad-signature\": 1}"), std::string::npos) << json;
  EXPECT_NE(json.find("\"by_ring\": {\"early\": 0, \"late\": 0, \"-\": 2}"), std::string::npos) << json;
  EXPECT_NE(json.find("\"by_version\": {\"1.0.0.0\": 2}"), std::string::npos) << json;
  EXPECT_NE(
      json.find(
          "\"in_trouble\": [\n    {\"id\": \"000000000000000b\", \"seen\": \"2026-12-17 08:00:00\", "
          "\"seq\": 1, \"v\": \"1.0.0.0\", \"ring\": \"-\", \"bucket\": null, \"last\": \"bad-signature\"}"),
      std::string::npos)
      << json;
  // No --days is given, so this also holds the default window to one that leaves out a desk last
  // seen 16 days before.
  EXPECT_NE(json.find("\"stale\": [\n    {\"id\": \"000000000000000c\", \"seen\": \"2026-12-01 09:00:00\""),
            std::string::npos)
      << json;
  // Three lines in each file make 6. Two reports in each make 4, and the line that is no log line
  // and the cut one are the 2 malformed.
  EXPECT_NE(json.find("\"lines\": {\"read\": 6, \"reports\": 4, \"without_report\": 0, \"malformed\": 2}"),
            std::string::npos)
      << json;
  // The chart: on the 15th desk a held 1, on the 16th it held 2.
  EXPECT_NE(
      json.find("{\"day\": \"2026-12-15\", \"desks\": 1, \"by_sequence\": [{\"sequence\": 1, \"desks\": 1,"),
      std::string::npos)
      << json;
  // The chart goes by what a desk reported on the day itself: a's line of the 15th still counts
  // for sequence 1 there, although its newest line, which decides the totals above, says 2.
  EXPECT_NE(
      json.find("{\"day\": \"2026-12-16\", \"desks\": 1, \"by_sequence\": [{\"sequence\": 2, \"desks\": 1,"),
      std::string::npos)
      << json;
}

TEST_F(CensusRun, TextAndPageNameTheFleetAndTheTrouble) {
  // Two desks at different sequences, one of them in trouble, so that each sequence has a share of
  // 50.0% and just desk b is due in the trouble list.
  const std::string log = Write("a.log", Nginx(17, 8, Report("000000000000000b", 1, "expired", "early")) +
                                             Nginx(17, 9, Report("000000000000000a", 2, "installed")));
  const std::string page = Native("census.html");
  const CensusOutput run = Census({log, "--days", "3", "--html", page});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_NE(run.out.find("2 desks seen in the last 3 days, 0 stale"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("  2  1 desks  50.0%\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("  000000000000000b  expired  seq 1"), std::string::npos) << run.out;
  std::ostringstream read;
  // The temporary file stream lives until the end of this statement, long enough for its whole
  // buffer to be copied.
  read << std::ifstream(page, std::ios::binary).rdbuf();
  const std::optional<std::string> html = read.str();
  EXPECT_NE(html->find("<svg"), std::string::npos);
  EXPECT_NE(html->find("<polyline"), std::string::npos);
  EXPECT_NE(html->find("000000000000000b"), std::string::npos);
  // Self-contained: nothing fetched from elsewhere, no script.
  EXPECT_EQ(html->find("<script"), std::string::npos);
  EXPECT_EQ(html->find("src="), std::string::npos);
  EXPECT_EQ(html->find("href="), std::string::npos);
  EXPECT_EQ(html->find("@import"), std::string::npos);
}

TEST_F(CensusRun, UnreadableFilesAreNamedAndTheRestCounted) {
  const std::string log = Write("a.log", Nginx(17, 9, Report("000000000000000a", 2, "current")));
  const CensusOutput run = Census({Native("missing.log"), log});
  // A log that cannot be opened turns the exit code to 1 but does not stop the run: the desk from
  // the other log is still counted.
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.err.find("missing.log: cannot open it"), std::string::npos) << run.err;
  EXPECT_NE(run.out.find("1 desks seen"), std::string::npos) << run.out;

  // Wrong words give 2: no log at all, a window of 0 days or one that is no number, --html without
  // its path, and an option the command does not know.
  EXPECT_EQ(Census({}).code, 2);
  EXPECT_EQ(Census({log, "--days", "0"}).code, 2);
  EXPECT_EQ(Census({log, "--days", "x"}).code, 2);
  EXPECT_EQ(Census({log, "--html"}).code, 2);
  EXPECT_EQ(Census({log, "--bogus"}).code, 2);
}

TEST_F(CensusRun, ALogWithoutReportsSaysHowToGetThem) {
  // The line is well formed and its last quoted field is "-", the mark for a header that was not
  // sent, so it counts as a request without a report and not as damage.
  const std::string log = Write(
      "plain.log", "10.0.0.1 - - [17/Dec/2026:09:00:00 +0000] \"GET / HTTP/1.1\" 200 1 \"-\" \"x\" \"-\"\n");
  const CensusOutput run = Census({log});
  // Finding no report is no failure, so the exit code stays 0 and the hint goes to the normal
  // output.
  EXPECT_EQ(run.code, 0);
  EXPECT_NE(run.out.find("no desk report found"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace vx::publish::census
