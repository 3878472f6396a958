#pragma once
// One line of a server's access log, read for the census: when the request
// came and the VxUpdate-Desk header it carried. Three layouts are read, each
// written by the log line docs/census.md gives:
//
//   nginx, Apache  the combined format plus "$http_vxupdate_desk" (Apache:
//                  "%{VxUpdate-Desk}i") as the last quoted field
//   Squid          the native format with a leading %ts.%03tu and
//                  "%{VxUpdate-Desk}>h" as the last quoted field
//   IIS (W3C)      any #Fields: line holding date, time and a custom field
//                  named VxUpdate-Desk (or cs(VxUpdate-Desk)); blanks in it
//                  are logged as "+"
//
// Every line is hostile: a reader never fails on any bytes, it only says
// that the line holds no report. Lines without the header ("-") are no
// desk's and are counted apart from malformed ones.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/desk_report.h"

namespace vx::publish::census {

enum class LineKind {
  Report,     // a request with a readable report
  NoReport,   // a request without the header ("-" or empty), or a comment line
  Malformed,  // no time, no field where one must be, or a report that does not read
};

struct LogLine {
  LineKind Kind = LineKind::Malformed;
  std::int64_t Time = 0;      // seconds since 1970-01-01 UTC
  std::string_view Report;    // the header's value as logged, when Kind is Report
  bool PlusForBlank = false;  // IIS: each "+" in Report stands for a blank
};

// The report of a Report line (within the lifetime of the line's bytes);
// nullopt when its value does not read as one.
std::optional<DeskReport> ReportOf(const LogLine& line);

// The readers of each layout, for tests and the fuzzer.
LogLine ReadCombinedLine(std::string_view line);
LogLine ReadSquidLine(std::string_view line);

// IIS names its columns in #Fields: lines, which may change within a file.
class W3cColumns {
 public:
  // Takes a "#Fields:" line; false when it lacks date, time or the report.
  bool Take(std::string_view fieldsLine);
  bool Known() const { return report_ >= 0; }
  LogLine Read(std::string_view line) const;

 private:
  int date_ = -1;
  int time_ = -1;
  int report_ = -1;
};

// Reads the lines of one file, whichever layout it is in: a file whose
// first line starts with "#" is W3C, a line starting with a digit and a dot
// in its first word is Squid, any other is combined.
class LogLineReader {
 public:
  LogLine Read(std::string_view line);

 private:
  W3cColumns w3c_;
  bool w3cFile_ = false;
  bool first_ = true;
};

// Seconds since 1970 of a UTC civil time; nullopt when a part is out of range.
std::optional<std::int64_t> UtcSeconds(int year, int month, int day, int hour, int minute, int second);

}  // namespace vx::publish::census
