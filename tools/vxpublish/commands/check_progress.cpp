/*
 * Draws the check's progress as one text line that is written over itself. Begin sets the totals,
 * Bytes and ObjectDone move the counts, and all three end in Draw, which compares the new line
 * with shown_ and writes only a changed one.
 */
#include "commands/check_progress.h"

#include <algorithm>

namespace vx::publish {
namespace {

std::string Megabytes(std::int64_t bytes) {
  // Whole tenths, rounded down: 1300000 bytes give 12 tenths, shown as "1.2".
  const std::int64_t tenths = bytes * 10 / (1024 * 1024);
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

}  // namespace

std::string ProgressLine(std::size_t done, std::size_t objects, std::int64_t received, std::int64_t bytes,
                         int width) {
  // At least 1, so a list of empty objects does not divide by zero. The clamp keeps the marks
  // within `width` even when more arrives than was listed; 1 MB of 4 MB at width 30 gives 7 marks
  // and 23 dots.
  const std::int64_t whole = std::max<std::int64_t>(bytes, 1);
  const int marks = static_cast<int>(std::clamp<std::int64_t>(received, 0, whole) * width / whole);
  return "[" + std::string(static_cast<std::size_t>(marks), '#') +
         std::string(static_cast<std::size_t>(width - marks), '.') + "] " + std::to_string(done) + "/" +
         std::to_string(objects) + " objects, " + Megabytes(received) + " of " + Megabytes(bytes) + " MB";
}

void CheckProgress::Begin(std::size_t objects, std::int64_t bytes) {
  objects_ = objects;
  bytes_ = bytes;
  done_ = 0;
  received_ = 0;
  Draw();
}

void CheckProgress::Bytes(std::int64_t count) {
  received_ += count;
  Draw();
}

void CheckProgress::ObjectDone() {
  ++done_;
  Draw();
}

void CheckProgress::Draw() {
  if (!drawn_) return;
  const std::string line = ProgressLine(done_, objects_, received_, bytes_);
  if (line == shown_) return;
  // Blanks over the rest of a longer line; no terminal control sequences,
  // which an older Windows console prints as they are.
  const std::size_t pad = shown_.size() > line.size() ? shown_.size() - line.size() : 0;
  out_ << '\r' << line << std::string(pad, ' ') << std::flush;
  shown_ = line;
}

void CheckProgress::Clear() {
  if (!drawn_ || shown_.empty()) return;
  out_ << '\r' << std::string(shown_.size(), ' ') << '\r' << std::flush;
  // An empty shown_ makes the next Draw write its line even if the counts have not changed.
  shown_.clear();
}

}  // namespace vx::publish
