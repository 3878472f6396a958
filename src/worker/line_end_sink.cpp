/*
 * Turns each CR, LF or CR LF into one CR LF, even across block borders; Finish must follow the
 * last Write to end an open line.
 */
#include "worker/line_end_sink.h"

namespace vx {

bool LineEndSink::Write(const char* data, std::size_t size) {
  out_.clear();
  for (std::size_t i = 0; i < size; ++i) {
    const char c = data[i];
    if (pendingCr_) {
      pendingCr_ = false;
      out_ += "\r\n";
      lineOpen_ = false;
      if (c == '\n') continue;
    }
    if (c == '\r') {
      pendingCr_ = true;
    } else if (c == '\n') {
      out_ += "\r\n";
      lineOpen_ = false;
    } else {
      out_ += c;
      lineOpen_ = true;
    }
  }
  // A block holding only "\r" may yield nothing yet, and the inner sink is then not called.
  return out_.empty() || inner_.Write(out_.data(), out_.size());
}

bool LineEndSink::Finish() {
  if (pendingCr_ || lineOpen_) {
    pendingCr_ = lineOpen_ = false;
    return inner_.Write("\r\n", 2);
  }
  return true;
}

}  // namespace vx
