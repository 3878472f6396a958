/*
 * Turns events into single lines, gathers them in a buffer under a mutex and appends them to a
 * file in batches. Write and WriteUtf8 first offer a warning or error to the process-wide trouble
 * record, then drop the line if it is below the threshold, else pass it to AddLine. Lines are kept
 * only after a successful Open; Close or a failed append raises the threshold again, so later
 * lines are dropped early.
 */
#include "sys/run_log.h"
#include "sys/run_log_trouble.h"

#include <cstdio>
#include <cstdlib>

#include "sys/files.h"
#include "sys/last_error.h"
#include "sys/local_time.h"
#include "sys/text_rules.h"
#include "sys/utf8.h"

namespace vx {
namespace {

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
constexpr char kLineEnd[] = "\r\n";
// Areas are padded to this width so the messages line up.
constexpr std::size_t kAreaWidth = 7;

// Each name fills five characters, which keeps the columns after it aligned.
const char* SeverityName(LogSeverity severity) {
  switch (severity) {
    case LogSeverity::Debug:
      return "DEBUG";
    case LogSeverity::Info:
      return "INFO ";
    case LogSeverity::Warn:
      return "WARN ";
    case LogSeverity::Error:
      return "ERROR";
  }
  return "?    ";
}

// The lowest severity a level records.
int ThresholdOf(LogLevel level) {
  // Severities are compared as numbers, so the enumerators of LogSeverity must stay in rising
  // order.
  return level == LogLevel::Debug ? static_cast<int>(LogSeverity::Debug)
                                  : static_cast<int>(LogSeverity::Info);
}

// One event, one line: line breaks inside a message (socket error texts have
// them) become "; ", other control bytes a blank.
void AppendOneLine(std::string& out, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      // CR LF counts as one break: "a\r\nb" becomes "a; b", while "a\n\nb" becomes "a; ; b".
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += "; ";
    } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      out += ' ';
    } else {
      // Bytes from 0x80 up land here because the test above compares them unsigned, so UTF-8
      // letters stay whole.
      out += c;
    }
  }
}

// Rounds toward minus infinity where plain division rounds toward zero: for -7 and 2, -3 less 1
// for the remainder with unlike signs gives -4. The divisor must not be 0.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

}  // namespace

LogLevel ParseLogLevel(std::string_view text) {
  const std::string word = LowerCase(TrimBytes(text, " \t"));
  if (word == "off") return LogLevel::Off;
  if (word == "debug") return LogLevel::Debug;
  return LogLevel::Normal;
}

std::string FormatLogTime(FileTime utc, const CivilTime& local) {
  const FileTime wholeSecond = FloorDiv(utc, kTicksPerSecond) * kTicksPerSecond;
  // Cut, not rounded: 1,239,999 ticks past the second give 123, so the value never reaches 1000.
  const int milliseconds = static_cast<int>((utc - wholeSecond) / 10'000);
  const FileTime offset = CivilToFileTime(local) - wholeSecond;
  // Zones are whole minutes from UTC; rounding keeps a leap second out.
  std::int64_t minutes = FloorDiv(offset + kTicksPerMinute / 2, kTicksPerMinute);
  const char sign = minutes < 0 ? '-' : '+';
  // Split as a positive number: -210 minutes keeps its '-' and gives 210 / 60 = 3 and 210 % 60 =
  // 30, hence "-03:30".
  if (minutes < 0) minutes = -minutes;
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d %c%02d:%02d", local.Year, local.Month,
                local.Day, local.Hour, local.Minute, local.Second, milliseconds, sign,
                static_cast<int>(minutes / 60), static_cast<int>(minutes % 60));
  return text;
}

RunLog::~RunLog() { Close(); }

namespace {

// The run's first ERROR and first WARN line (run_log_trouble.h), noted by
// every RunLog whatever its level; the process has one run log.
class FirstTroubleLines {
 public:
  // A cheap look without the lock, which spares later lines the work; the exchange in Note is what
  // decides who is first.
  bool Noted(LogSeverity severity) const noexcept {
    return (severity == LogSeverity::Error ? hadError_ : hadWarning_).load(std::memory_order_relaxed);
  }
  void Note(LogSeverity severity, std::string_view area, std::string_view utf8Message) noexcept {
    std::atomic<bool>& had = severity == LogSeverity::Error ? hadError_ : hadWarning_;
    // Of several threads arriving together, one sees false here and stores its line; the others
    // leave.
    if (had.exchange(true)) return;
    try {
      std::string line = std::string(SeverityName(severity)) + " " + std::string(area) + " ";
      AppendOneLine(line, utf8Message);
      const std::lock_guard<std::mutex> lock(mutex_);
      (severity == LogSeverity::Error ? error_ : warning_) = std::move(line);
    } catch (...) {
    }
  }
  void Reset() noexcept {
    const std::lock_guard<std::mutex> lock(mutex_);
    warning_.clear();
    error_.clear();
    hadWarning_ = false;
    hadError_ = false;
  }
  std::string First() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return error_.empty() ? warning_ : error_;
  }

 private:
  mutable std::mutex mutex_;
  std::atomic<bool> hadWarning_{false};
  std::atomic<bool> hadError_{false};
  std::string warning_;
  std::string error_;
};

FirstTroubleLines g_trouble;

}  // namespace

std::string RunFirstTroubleLine() { return g_trouble.First(); }
bool RunHadErrorLine() noexcept { return g_trouble.Noted(LogSeverity::Error); }

bool RunLog::Open(const std::string& path, LogLevel level, const RunLogOptions& options) noexcept {
  const LastErrorKeeper keepError;
  // Close takes the same non-recursive mutex, so it must finish before the lock below. It also
  // leaves the threshold at kClosed, which the failure returns rely on.
  Close();
  // Comes before the Off test because trouble is noted even with the log off, and must not carry
  // over from the previous run.
  g_trouble.Reset();
  if (level == LogLevel::Off) return false;
  try {
    const std::lock_guard<std::mutex> lock(mutex_);
    options_ = options;
    // Moved aside rather than cut, so the previous runs stay readable. A log
    // held open elsewhere cannot move; it grows instead, or is skipped below.
    if (const auto size = FileSizeAt(path); size && *size > options_.RotateAbove) {
      const std::string old = path + ".1";
      DeleteFileAt(old);
      RenameFile(path, old);
    }
    if (!file_.Open(path)) return false;
    const auto size = FileSizeAt(path);
    pending_ = size.value_or(0) == 0 ? kByteOrderMark : kLineEnd;  // a blank line between runs
    oldestPending_ = std::chrono::steady_clock::now();
    // Matches no present-day minute, so the first line looks up the local offset afresh.
    offsetMinute_ = -1;
    // Set last: Enabled reads it without the lock, so lines pass only once file and buffer are
    // ready.
    threshold_ = ThresholdOf(level);
    return true;
  } catch (...) {
    file_.Close();
    pending_.clear();
    return false;
  }
}

// A closed log has the threshold 100, above the highest severity, 3, so nothing passes.
bool RunLog::Enabled(LogSeverity severity) const noexcept { return static_cast<int>(severity) >= threshold_; }

void RunLog::Write(LogSeverity severity, std::string_view area, std::string_view message) noexcept {
  if (severity >= LogSeverity::Warn && !g_trouble.Noted(severity)) {
    const LastErrorKeeper keepError;
    try {
      g_trouble.Note(severity, area, Utf8FromAnsi(message));
    } catch (...) {
    }
  }
  if (!Enabled(severity)) return;
  const LastErrorKeeper keepError;
  try {
    AddLine(severity, area, Utf8FromAnsi(message));
  } catch (...) {
  }
}

void RunLog::WriteUtf8(LogSeverity severity, std::string_view area, std::string_view message) noexcept {
  if (severity >= LogSeverity::Warn && !g_trouble.Noted(severity)) g_trouble.Note(severity, area, message);
  if (!Enabled(severity)) return;
  const LastErrorKeeper keepError;
  try {
    AddLine(severity, area, message);
  } catch (...) {
  }
}

// Call with mutex_ held, since it updates the cached offset.
std::string RunLog::TimeNow() {
  const FileTime now = NowUtc();
  const std::int64_t minute = FloorDiv(now, kTicksPerMinute);
  if (minute != offsetMinute_) {
    const FileTime wholeSecond = FloorDiv(now, kTicksPerSecond) * kTicksPerSecond;
    offsetTicks_ = CivilToFileTime(UtcToLocal(wholeSecond)) - wholeSecond;
    offsetMinute_ = minute;
  }
  // Adding the cached offset to the whole second gives the local time; FormatLogTime recovers the
  // offset from the difference.
  return FormatLogTime(now, FileTimeToCivil(FloorDiv(now, kTicksPerSecond) * kTicksPerSecond + offsetTicks_));
}

void RunLog::AddLine(LogSeverity severity, std::string_view area, std::string_view utf8Message) {
  const std::lock_guard<std::mutex> lock(mutex_);
  // Checked again under the lock, as another thread may have closed the log after the Enabled
  // test.
  if (!file_.IsOpen()) return;
  const auto now = std::chrono::steady_clock::now();
  if (pending_.empty()) oldestPending_ = now;
  pending_ += TimeNow();
  pending_ += ' ';
  pending_ += SeverityName(severity);
  pending_ += ' ';
  pending_.append(area);
  // "check" gets two blanks; an area of seven or more characters gets none and is not cut.
  if (area.size() < kAreaWidth) pending_.append(kAreaWidth - area.size(), ' ');
  pending_ += ' ';
  AppendOneLine(pending_, utf8Message);
  pending_ += kLineEnd;
  // An error is written at once, taking the lines waiting before it along in order.
  if (pending_.size() >= options_.BatchBytes || severity == LogSeverity::Error ||
      now - oldestPending_ >= options_.BatchAge) {
    FlushLocked();
  }
}

void RunLog::Flush() noexcept {
  const LastErrorKeeper keepError;
  const std::lock_guard<std::mutex> lock(mutex_);
  FlushLocked();
}

// The caller holds mutex_; taking it here would deadlock.
void RunLog::FlushLocked() noexcept {
  if (pending_.empty() || !file_.IsOpen()) return;
  // A log that cannot take its lines (disk full) is given up for the run
  // rather than retried with every line.
  if (!file_.Append(pending_.data(), pending_.size())) {
    threshold_ = kClosed;
    file_.Close();
  }
  // Emptied after a failed append too, so those lines are lost rather than kept in memory.
  pending_.clear();
}

void RunLog::Close() noexcept {
  const LastErrorKeeper keepError;
  const std::lock_guard<std::mutex> lock(mutex_);
  // Raised before the flush so that other threads turn away early; one already past Enabled finds
  // the file closed in AddLine.
  threshold_ = kClosed;
  FlushLocked();
  file_.Close();
  pending_.clear();
}

RunLog& ProcessLog() {
  // Never destroyed: a thread may still log while statics go away.
  static RunLog* const log = [] {
    auto* created = new RunLog();
    // The destructor never runs for this object, so the exit handler writes what still waits. It
    // is registered once, with the static's initialization.
    std::atexit([] { ProcessLog().Flush(); });
    return created;
  }();
  return *log;
}

}  // namespace vx
