/*
 * Builds the run log's lines about HTTP requests. A RequestLog resets the trace and starts its
 * clock when made, can put a counting sink before the body's target, and in Finish joins result,
 * trace and byte count into one line. It holds the URL and the trace by reference, so both must
 * outlive it. The request's URL passes through UrlForLog, and copies of it in a failure text are
 * replaced to match.
 */
#include "net/request_log.h"

#include "sys/run_log.h"

namespace vx::net {
namespace {

constexpr char kArea[] = "net";

std::string Seconds(std::chrono::milliseconds duration) {
  const auto ms = duration.count();
  // Whole seconds print as such, others in full: 30000 gives "30 s", 1500 gives "1500 ms".
  if (ms % 1000 == 0) return std::to_string(ms / 1000) + " s";
  return std::to_string(ms) + " ms";
}

// The kind of a failure as an administrator would look for it; a time-out
// says which deadline ran out.
std::string FailureKind(const HttpResult& result, const RequestTrace& trace,
                        const RequestLog::Deadlines& deadlines) {
  std::string kind = to_string(result.Error);
  if (result.Error == HttpError::Timeout) {
    // The trace describes the latest attempt, so a time-out on a retry that never connected names
    // the connect deadline.
    kind += trace.ConnectionStood() ? " (read deadline " + Seconds(deadlines.Read) + ")"
                                    : " (connect deadline " + Seconds(deadlines.Connect) + ")";
  }
  return kind;
}

// A failure text may quote the URL it was given, credentials and all.
std::string WithoutCredentials(std::string text, const std::string& url, const std::string& shown) {
  if (url == shown || url.empty()) return text;
  // The search resumes behind the inserted text, so a replacement is never scanned again and the
  // loop ends.
  for (auto at = text.find(url); at != std::string::npos; at = text.find(url, at + shown.size())) {
    text.replace(at, url.size(), shown);
  }
  return text;
}

}  // namespace

std::string UrlForLog(std::string_view url) {
  const auto schemeEnd = url.find("://");
  if (schemeEnd == std::string_view::npos) return std::string(url);
  const auto authorityStart = schemeEnd + 3;
  const auto authorityEnd = url.find_first_of("/\\?#", authorityStart);
  const std::string_view authority = url.substr(authorityStart, authorityEnd - authorityStart);
  const auto at = authority.rfind('@');
  if (at == std::string_view::npos) return std::string(url);
  return std::string(url.substr(0, authorityStart)) + "***" + std::string(url.substr(authorityStart + at));
}

void RequestTrace::Attempt(bool reused) {
  // Reuse is remembered for the first attempt only, while the connected mark starts afresh with
  // each one.
  if (attempts_++ == 0) firstReused_ = reused;
  connected_ = false;
}

std::string RequestTrace::ConnectionText() const {
  if (attempts_ > 1) {
    // The kept connection had been closed by the server; a fresh one followed.
    return connected_ ? "kept connection closed by the server, then a new connection"
                      : "kept connection closed by the server, no new connection";
  }
  if (!connected_) return "no connection";
  return firstReused_ ? "reused connection" : "new connection";
}

bool CountingSink::Write(const char* data, std::size_t size) {
  // A write the target refuses is not counted.
  if (!target_.Write(data, size)) return false;
  bytes_ += static_cast<std::int64_t>(size);
  return true;
}

RequestLog::RequestLog(const char* method, const std::string& url, RequestTrace& trace, Deadlines deadlines)
    : method_(method),
      url_(url),
      trace_(trace),
      deadlines_(deadlines),
      start_(std::chrono::steady_clock::now()) {
  trace_.Reset();
}

// The returned sink lives inside this object, so it must not be used after it; a second call
// starts a new count from zero.
BodySink& RequestLog::Counting(BodySink& sink) { return counting_.emplace(sink); }

HttpResult RequestLog::Finish(HttpResult result) {
  // A request the user cancelled did not fail: the run's own lines say it
  // was cancelled.
  const bool cancelled = result.Error == HttpError::Cancelled;
  const auto severity = result.Ok() || cancelled ? LogSeverity::Info : LogSeverity::Warn;
  // The result goes back unchanged even when its severity is switched off.
  if (!LogEnabled(severity)) return result;
  const auto taken =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_);
  const std::string shown = UrlForLog(url_);
  std::string line = std::string(method_) + " " + shown + ": ";
  if (result.Status != 0) line += std::to_string(result.Status) + ", ";
  // With a counting sink the bytes that arrived are shown, also after a failure; without one, a
  // success shows the length the result carries.
  if (counting_) {
    line += std::to_string(counting_->Bytes()) + " bytes received, ";
  } else if (result.Ok()) {
    line += "length " + std::to_string(result.ContentLength) + ", ";
  }
  line += std::to_string(taken.count()) + " ms, " + trace_.ConnectionText();
  if (cancelled) {
    line += "; cancelled by the user";
  } else if (!result.Ok()) {
    line += "; failed: " + FailureKind(result, trace_, deadlines_) + ": " +
            WithoutCredentials(result.Text, url_, shown);
  }
  Log(severity, kArea, line);
  return result;
}

void LogReplyHead(const ReplyHead& head) {
  if (!LogEnabled(LogSeverity::Debug)) return;
  std::string line = "reply HTTP/1." + std::to_string(head.VersionMinor) + " " + std::to_string(head.Status);
  if (!head.Reason.empty()) line += " " + head.Reason;
  for (const auto& [name, value] : head.Headers) {
    // A session the server hands out is not for the log.
    line += " | " + name + ": " + (name == "set-cookie" ? std::string("(not logged)") : value);
  }
  Log(LogSeverity::Debug, kArea, line);
}

void LogUnreadableDate(const std::string& value) {
  Log(LogSeverity::Warn, kArea,
      "reply's Last-Modified \"" + value + "\" is not a date: the file counts as undated");
}

}  // namespace vx::net
