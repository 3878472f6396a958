// The log-line readers against lines as nginx, Apache, Squid and IIS write
// them with the log formats of docs/census.md, and against damaged ones.
#include "census/log_line.h"

#include <gtest/gtest.h>

#include <string>

namespace vx::publish::census {
namespace {

// Check compares the id and the bucket with the values in this text, so a change here needs the
// same change there. The IIS test holds its own copy, with + for the blanks.
constexpr char kReport[] =
    "id=3f9a0c21d4e8b705; v=1.0.0.0; seq=20261216093000; ring=-; bucket=4821; last=current";
// 2026-12-17 01:02:03 UTC.
constexpr std::int64_t kAt = 1797469323;

// One log line and what the reader must make of it. time is compared just for reports; the other
// cases leave it at 0.
struct Case {
  std::string line;
  LineKind kind;
  std::int64_t time;  // when Report
  const char* why;
};

// Takes the reader from the caller, who thereby decides whether lines share state: the nginx and
// Squid tests use a new reader for each case, the IIS test one reader for the whole table.
void Check(LogLineReader& reader, const Case& c) {
  const LogLine read = reader.Read(c.line);
  EXPECT_EQ(read.Kind, c.kind) << c.why;
  // A wrong kind has been recorded by the check above. Going on would only add failures about a
  // time and a report that are not there.
  if (c.kind != LineKind::Report || read.Kind != LineKind::Report) return;
  EXPECT_EQ(read.Time, c.time) << c.why;
  const auto report = ReportOf(read);
  // A failed ASSERT leaves Check, not the test that called it, so the remaining cases still run.
  ASSERT_TRUE(report) << c.why;
  EXPECT_EQ(report->Id, "3f9a0c21d4e8b705") << c.why;
  EXPECT_EQ(report->Bucket, 4821) << c.why;
}

TEST(CensusLogLine, UtcSecondsOfCivilTimes) {
  // The epoch itself gives 0, so 0 is a valid result; a refused date is an empty optional, as the
  // last two checks show.
  EXPECT_EQ(UtcSeconds(1970, 1, 1, 0, 0, 0), 0);
  EXPECT_EQ(UtcSeconds(2026, 12, 17, 1, 2, 3), kAt);
  // 2000 is divisible by 400 and so has a 29th of February: 10957 days up to 2000-01-01, then 31
  // and 29, make 11017 days of 86400 seconds.
  EXPECT_EQ(UtcSeconds(2000, 3, 1, 0, 0, 0), 951868800);  // after a leap day of a century year
  // A month past 12 and a year before 1970 are refused, while a day past the end of its month is
  // carried over, as the February case in the next test shows.
  EXPECT_FALSE(UtcSeconds(2026, 13, 1, 0, 0, 0));
  EXPECT_FALSE(UtcSeconds(1969, 12, 31, 0, 0, 0));
}

TEST(CensusLogLine, NginxAndApacheCombinedWithTheHeaderLast) {
  const std::string r = kReport;
  // The zone is taken off the local time to get UTC: 10:02:03 +0900 is 01:02:03 on the same day,
  // and 20:02:03 -0500 on the 16th is 01:02:03 on the 17th, so both give kAt. The 31st of February
  // 2026 runs on past the 28 days of that month to the 3rd of March.
  const Case cases[] = {
      {"10.1.2.3 - - [17/Dec/2026:10:02:03 +0900] \"GET /app/vxupdate.manifest HTTP/1.1\" 200 1432 \"-\" "
       "\"Mozilla/3.0 (compatible; Indy Library)\" \"" +
           r + "\"",
       LineKind::Report, kAt, "nginx, a zone east of UTC"},
      {"10.1.2.3 - - [16/Dec/2026:20:02:03 -0500] \"GET /app/vxupdate.manifest HTTP/1.1\" 304 0 \"-\" "
       "\"Mozilla/3.0 (compatible; Indy Library)\" \"" +
           r + "\"\r",
       LineKind::Report, kAt, "Apache, a zone west of UTC, CR LF line end"},
      {"10.1.2.3 - alice [17/Dec/2026:01:02:03 +0000] \"HEAD /app/a.dll HTTP/1.1\" 200 0 \"-\" "
       "\"Mozilla/3.0 (compatible; Indy Library)\" \"" +
           r + "\"",
       LineKind::Report, kAt, "a HEAD, a user name"},
      {"10.1.2.3 - - [17/Dec/2026:01:02:03 +0000] \"GET /app/objects/ab HTTP/1.1\" 200 5 \"-\" "
       "\"Mozilla/3.0 (compatible; Indy Library)\" \"-\"",
       LineKind::NoReport, 0, "a request without the header"},
      {"10.1.2.3 - - [17/Dec/2026:01:02:03 +0000] \"GET / HTTP/1.1\" 200 5 \"-\" \"curl/8\" \"\"",
       LineKind::NoReport, 0, "an empty header"},
      {"10.1.2.3 - - [17/Dec/2026:01:02:03 +0000] \"GET / HTTP/1.1\" 200 5", LineKind::Malformed, 0,
       "the common format: no quoted field at the end"},
      {"10.1.2.3 - - [31/Feb/2026:01:02:03 +0000] \"GET / HTTP/1.1\" 200 5 \"-\" \"-\" \"" + r + "\"",
       LineKind::Report, UtcSeconds(2026, 3, 3, 1, 2, 3).value(), "a 31st of February is taken as days on"},
      {"10.1.2.3 - - [17/Foo/2026:01:02:03 +0000] \"GET / HTTP/1.1\" 200 5 \"-\" \"-\" \"" + r + "\"",
       LineKind::Malformed, 0, "an unknown month"},
      {"10.1.2.3 - - [17/Dec/2026:01:02 +0000] \"GET / HTTP/1.1\" 200 5 \"-\" \"-\" \"" + r + "\"",
       LineKind::Malformed, 0, "a time without seconds"},
      {"10.1.2.3 - - 17/Dec/2026:01:02:03 +0000 \"GET / HTTP/1.1\" \"" + r + "\"", LineKind::Malformed, 0,
       "no brackets"},
      {"10.1.2.3 - - [17/Dec/2026:01:02:03 +0000] \"GET / HTTP/1.1\" 200 5 \"-\" \"-\" \"" + r,
       LineKind::Malformed, 0, "cut inside the header"},
      {"garbage", LineKind::Malformed, 0, "no layout at all"},
      {"", LineKind::NoReport, 0, "a blank line"},
  };
  for (const Case& c : cases) {
    // A new reader for each line, so that nothing an earlier line taught it can decide how this
    // one is read.
    LogLineReader reader;
    Check(reader, c);
  }
  // The plain combined format ends in the user agent, which is no report.
  LogLineReader reader;
  // The last quoted field is all the reader has to go by, and here it holds the user agent. The
  // kind is left unchecked; what counts is that ReportOf makes no desk out of it.
  const LogLine agent = reader.Read(
      "10.1.2.3 - - [17/Dec/2026:01:02:03 +0000] \"GET / HTTP/1.1\" 200 5 \"-\" \"Mozilla/3.0 (compatible; "
      "Indy Library)\"");
  EXPECT_FALSE(ReportOf(agent));
}

TEST(CensusLogLine, SquidNativeWithTheHeaderLast) {
  const std::string r = kReport;
  // Squid writes the time as seconds since 1970 with a fraction, which is dropped: 1797469323.412
  // gives kAt. The time in the last case has 20 digits and does not fit a signed 64-bit number, so
  // the line must be malformed and not wrap round to some other date.
  const Case cases[] = {
      {"1797469323.412    154 10.1.2.3 TCP_MISS/200 1620 GET http://updates.example/app/vxupdate.manifest - "
       "HIER_DIRECT/192.0.2.10 text/plain \"" +
           r + "\"",
       LineKind::Report, kAt, "a miss fetched from the server"},
      {"1797469323.000      0 10.1.2.3 TCP_MEM_HIT/200 1620 GET http://updates.example/app/vxupdate.manifest "
       "- "
       "HIER_NONE/- text/plain \"" +
           r + "\"",
       LineKind::Report, kAt, "a hit"},
      {"1797469323.000      0 10.1.2.3 TCP_HIT/200 9 GET http://updates.example/app/objects/ab - HIER_NONE/- "
       "application/octet-stream \"-\"",
       LineKind::NoReport, 0, "an object request"},
      {"1797469323.000      0 10.1.2.3 TCP_MISS/200 9 GET http://x/ - HIER_NONE/- text/plain",
       LineKind::Malformed, 0, "the native format without the header"},
      {"99999999999999999999.000 0 10.1.2.3 TCP_MISS/200 9 GET http://x/ - HIER_NONE/- - \"" + r + "\"",
       LineKind::Malformed, 0, "a time past any year"},
  };
  for (const Case& c : cases) {
    LogLineReader reader;
    Check(reader, c);
  }
}

TEST(CensusLogLine, IisW3cWithACustomField) {
  // The same report as kReport with + for each blank: blanks part the columns in this layout, so a
  // value cannot hold one.
  const std::string plus =
      "id=3f9a0c21d4e8b705;+v=1.0.0.0;+seq=20261216093000;+ring=-;+bucket=4821;+last=current";
  LogLineReader reader;
  // The order of the cases matters: a #Fields line sets the columns for the lines after it, until
  // the next one. The first request comes before any such line and is malformed. The first set
  // names 16 columns, so the line with 15 values falls short of the report. The second set moves
  // the date to the end and writes the field as cs(VxUpdate-Desk); the third has no report column,
  // so a whole request under it is malformed too.
  const Case cases[] = {
      {"#Software: Microsoft Internet Information Services 10.0", LineKind::NoReport, 0, "a directive"},
      {"#Version: 1.0", LineKind::NoReport, 0, "a directive"},
      {"#Date: 2026-12-17 00:00:00", LineKind::NoReport, 0, "a directive"},
      {"2026-12-17 01:02:03 W3SVC1 10.0.0.5 GET /app/vxupdate.manifest - 80 - 10.1.2.3 x 200 0 0 15",
       LineKind::Malformed, 0, "a request before any #Fields line"},
      {"#Fields: date time s-sitename s-ip cs-method cs-uri-stem cs-uri-query s-port cs-username c-ip "
       "cs(User-Agent) sc-status sc-substatus sc-win32-status time-taken VxUpdate-Desk",
       LineKind::NoReport, 0, "the columns, with the custom field last"},
      {"2026-12-17 01:02:03 W3SVC1 10.0.0.5 GET /app/vxupdate.manifest - 80 - 10.1.2.3 "
       "Mozilla/3.0+(compatible;+Indy+Library) 200 0 0 15 " +
           plus,
       LineKind::Report, kAt, "blanks logged as +"},
      {"2026-12-17 01:02:03 W3SVC1 10.0.0.5 GET /app/objects/ab - 80 - 10.1.2.3 x 200 0 0 15 -",
       LineKind::NoReport, 0, "no header"},
      {"2026-12-17 01:02:03 W3SVC1 10.0.0.5 GET /app/objects/ab - 80 - 10.1.2.3 x 200 0 0 15",
       LineKind::Malformed, 0, "a line short of the custom field"},
      {"2026-13-17 01:02:03 W3SVC1 10.0.0.5 GET / - 80 - 10.1.2.3 x 200 0 0 15 " + plus, LineKind::Malformed,
       0, "month 13"},
      {"#Fields: time c-ip cs(VxUpdate-Desk) date", LineKind::NoReport, 0,
       "new columns mid-file, another name"},
      {"01:02:03 10.1.2.3 " + plus + " 2026-12-17", LineKind::Report, kAt, "read by the new columns"},
      {"#Fields: date time c-ip", LineKind::NoReport, 0, "columns without the field"},
      {"2026-12-17 01:02:03 10.1.2.3", LineKind::Malformed, 0, "no report column to read"},
  };
  // One reader for the whole table, because the columns must carry over from line to line.
  for (const Case& c : cases) Check(reader, c);
}

}  // namespace
}  // namespace vx::publish::census
