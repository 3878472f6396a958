#pragma once
// Points the process's run log at a file in a temporary folder for the length
// of one test, and reads back what it recorded:
//
//   vx::test::CapturedLog log;                  // level Normal
//   ... run the code under test ...
//   EXPECT_THAT(log.Messages("net"), ...);      // closes the log first
//
// The log is closed when the object goes, so no test leaves it open for the
// next one.
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_folder.h"
#include "sys/run_log.h"

namespace vx::test {

// One line of the log, split into its fields.
struct LogLine {
  std::string Time;      // "2026-12-15 10:20:31.123 +09:00"
  std::string Severity;  // "INFO", "WARN", ...
  std::string Area;
  std::string Message;
};

// Splits the bytes of a log file (UTF-8, CR LF, a byte-order mark at the
// start) into lines; blank lines between runs are kept as "".
std::vector<std::string> SplitLogFile(const std::string& bytes);
// Fields of one line; Message holds the whole line when it does not parse.
LogLine ParseLogLine(const std::string& line);

class CapturedLog {
 public:
  explicit CapturedLog(LogLevel level = LogLevel::Normal);
  ~CapturedLog();
  CapturedLog(const CapturedLog&) = delete;
  CapturedLog& operator=(const CapturedLog&) = delete;

  const std::string& Path() const { return path_; }
  // Closes the log and returns every line recorded.
  std::vector<LogLine> Lines();
  // The messages of the lines of `area`, in order.
  std::vector<std::string> Messages(std::string_view area);
  // The whole file as it is on disk (the log closed first).
  std::string Bytes();

 private:
  TempFolder folder_{"vxlog"};
  std::string path_;
};

}  // namespace vx::test
