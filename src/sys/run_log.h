#pragma once
// The run log: one file beside the executable (VxUpdate.log for VxUpdate.exe)
// to which every run appends one block, one line per event, so that an
// administrator can tell afterwards why a run did what it did:
//
//   2026-12-15 10:20:31.123 +09:00 INFO  check   Main.exe: newer on the server ...
//
// local time with its offset from UTC, the line's level, the area of the
// program, the message. The file is UTF-8 with CR LF line ends; a new file
// starts with a byte-order mark so that old editors read the Korean texts.
//
// NOTHING SECRET GOES INTO THE LOG: no user name or password of a URL or a
// proxy, no key material, no request or reply bodies. URLs are logged only
// through net::UrlForLog, which drops the credentials part; keep it that way
// for every line added.
//
// Logging never changes a run's outcome: a log that cannot be opened or
// written is skipped without a word, nothing here throws, and the thread's
// last error code (sys/last_error.h) is the same after a call as before it.
// Any thread may log. Lines wait in memory and are written in small batches
// and at every Flush, so a crash loses at most the last batch.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "sys/append_file.h"
#include "sys/file_time.h"

namespace vx {

// The setting [LOG] LEVEL: nothing, the run's events, or those and the
// details of every reply.
enum class LogLevel { Off, Normal, Debug };

// The level of one line. Normal records Info and above; Debug everything.
enum class LogSeverity { Debug, Info, Warn, Error };

// "off", "normal" or "debug" in any letter case, blanks around ignored;
// anything else is Normal.
LogLevel ParseLogLevel(std::string_view text);

// A log larger than this when a run starts is moved to "<log>.1".
inline constexpr std::int64_t kRunLogRotateBytes = 1024 * 1024;

struct RunLogOptions {
  std::int64_t RotateAbove = kRunLogRotateBytes;
  // Lines are written out once this many bytes wait, or when the oldest
  // waiting line is older than BatchAge (checked as each line arrives).
  std::size_t BatchBytes = 4096;
  std::chrono::milliseconds BatchAge{1000};
};

// "2026-12-15 10:20:31.123 +09:00": the local wall-clock time `local` of the
// instant `utc`, with the milliseconds of `utc` and the offset between them.
std::string FormatLogTime(FileTime utc, const CivilTime& local);

class RunLog {
 public:
  RunLog() = default;
  ~RunLog();
  RunLog(const RunLog&) = delete;
  RunLog& operator=(const RunLog&) = delete;

  // Starts this run's block in `path`, first moving a log above
  // options.RotateAbove bytes to path + ".1" (replacing the older one).
  // False when the level is Off or the file cannot be opened: the log then
  // stays closed and every line is dropped.
  bool Open(const std::string& path, LogLevel level, const RunLogOptions& options = {}) noexcept;

  // Whether a line of this severity would be recorded; cheap, for callers
  // that would otherwise build a message for nothing.
  bool Enabled(LogSeverity severity) const noexcept;

  // `message` in the ANSI code page (names, paths, settings and plain ASCII).
  void Write(LogSeverity severity, std::string_view area, std::string_view message) noexcept;
  // `message` already in UTF-8 (texts converted from UTF-16 or code page 949).
  void WriteUtf8(LogSeverity severity, std::string_view area, std::string_view message) noexcept;

  // Writes every waiting line to the file.
  void Flush() noexcept;
  // Flushes and closes; later lines are dropped until the next Open.
  void Close() noexcept;

 private:
  void AddLine(LogSeverity severity, std::string_view area, std::string_view utf8Message);
  void FlushLocked() noexcept;
  std::string TimeNow();

  mutable std::mutex mutex_;
  std::atomic<int> threshold_{kClosed};
  AppendFile file_;
  std::string pending_;
  std::chrono::steady_clock::time_point oldestPending_{};
  RunLogOptions options_;
  // The offset to local time changes at most twice a year; it is looked up
  // again once a minute.
  std::int64_t offsetMinute_ = -1;
  FileTime offsetTicks_ = 0;

  static constexpr int kClosed = 100;
};

// The process's run log, used by every layer and thread. Never destroyed;
// waiting lines are written when the process exits normally.
RunLog& ProcessLog();

inline bool LogEnabled(LogSeverity severity) { return ProcessLog().Enabled(severity); }
inline void Log(LogSeverity severity, std::string_view area, std::string_view ansiMessage) {
  ProcessLog().Write(severity, area, ansiMessage);
}
inline void LogUtf8(LogSeverity severity, std::string_view area, std::string_view utf8Message) {
  ProcessLog().WriteUtf8(severity, area, utf8Message);
}

}  // namespace vx
