#pragma once
// The progress bar of vxpublish check: one line drawn over itself on a
// terminal ("[#####.....] 3/10 objects, 1.2 of 4.0 MB"), redrawn only when
// it changes; nothing at all when the stream is no terminal, where the
// check's own lines say how far it got. Clear() before any other line is
// written to the terminal, so the bar never runs into it.
#include <cstdint>
#include <ostream>
#include <string>

namespace vx::publish {

class CheckProgress {
 public:
  CheckProgress(std::ostream& terminal, bool drawn) : out_(terminal), drawn_(drawn) {}
  ~CheckProgress() { Clear(); }
  CheckProgress(const CheckProgress&) = delete;
  CheckProgress& operator=(const CheckProgress&) = delete;

  void Begin(std::size_t objects, std::int64_t bytes);
  void Bytes(std::int64_t count);  // more bytes of the current object arrived
  void ObjectDone();
  void Clear();

 private:
  void Draw();

  std::ostream& out_;
  bool drawn_;
  std::size_t objects_ = 0;
  std::size_t done_ = 0;
  std::int64_t bytes_ = 0;
  std::int64_t received_ = 0;
  std::string shown_;  // the line on screen, "" when cleared
};

// "[####......]" and the counts, without a line end; `width` marks.
std::string ProgressLine(std::size_t done, std::size_t objects, std::int64_t received, std::int64_t bytes,
                         int width = 30);

}  // namespace vx::publish
