/*
 * Turns the facts of a check into text for the report; it does no input or output of its own.
 * FormatObjectCheck builds on DescribeServed, while VisibleLines is applied by the caller to
 * finished text, so the strings made here may still hold a server's control bytes.
 */
#include "commands/check_report.h"

#include "sys/visible_text.h"

namespace vx::publish {
namespace {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Rounds down to the smaller unit shown: 43170 minutes give "29 days 23 h" and drop the last 30
// minutes, and 312 minutes give "5 h 12 min". Expects a span that is not negative.
std::string Span(FileTime ticks) {
  const std::int64_t minutes = ticks / kTicksPerMinute;
  const std::int64_t days = minutes / (24 * 60);
  const std::int64_t hours = minutes / 60 % 24;
  if (days > 0) return std::to_string(days) + (days == 1 ? " day " : " days ") + std::to_string(hours) + " h";
  return std::to_string(hours) + " h " + std::to_string(minutes % 60) + " min";
}

}  // namespace

std::string DescribeServed(const ServedFacts& served, bool withDigest) {
  std::string text = served.Status == 0 ? std::string("no reply") : std::to_string(served.Status);
  if (!served.Failure.empty()) text += " (" + served.Failure + ")";
  text += ", " + std::to_string(served.Bytes) + " bytes";
  if (withDigest && !served.Sha256Hex.empty()) text += ", SHA-256 " + served.Sha256Hex;
  // Without a reply there are no headers, and "no redirect" or "Range not announced" would read as
  // facts about the server.
  if (served.Status == 0) return text;
  text += ", coding " + (served.ContentEncoding.empty() ? std::string("identity") : served.ContentEncoding);
  text += served.Location.empty() ? ", no redirect" : ", redirect to " + served.Location;
  text += ", Range " + (served.AcceptRanges.empty() ? std::string("not announced") : served.AcceptRanges);
  text +=
      ", Cache-Control " + (served.CacheControl.empty() ? std::string("none") : Quoted(served.CacheControl));
  if (!served.ETag.empty()) text += ", ETag " + served.ETag;
  return text;
}

std::string FormatObjectCheck(const ObjectCheck& check) {
  // A fault outranks a warning. The marks have equal width, so the paths line up.
  const char* mark = !check.Faults.empty() ? "FAULT " : !check.Warnings.empty() ? "warn  " : "ok    ";
  std::string text = mark + check.Path + ": " + DescribeServed(check.Served, true) + "\n";
  for (const std::string& fault : check.Faults) text += "      fault: " + fault + "\n";
  for (const std::string& warning : check.Warnings) text += "      warning: " + warning + "\n";
  return text;
}

std::string VisibleLines(const std::string& text) {
  std::string out;
  std::size_t at = 0;
  for (;;) {
    const std::size_t end = text.find('\n', at);
    // The text after the last line end, which is empty when `text` ends with one. Splitting first
    // keeps the line ends themselves away from VisibleText.
    if (end == std::string::npos) return out + VisibleText(std::string_view(text).substr(at));
    out += VisibleText(std::string_view(text).substr(at, end - at));
    out += '\n';
    at = end + 1;
  }
}

std::string TimeLeftText(FileTime nowUtc, FileTime expires) {
  // The moment of expiry itself counts as expired, so Span gets no negative value in either
  // branch.
  if (expires <= nowUtc) return "expired " + Span(nowUtc - expires) + " ago";
  return Span(expires - nowUtc) + " left";
}

}  // namespace vx::publish
