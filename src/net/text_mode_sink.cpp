#include "net/text_mode_sink.h"

namespace vx::net {

bool TextModeSink::Write(const char* data, std::size_t size) {
  out_.clear();
  out_.reserve(size + size / 8 + 2);
  for (std::size_t i = 0; i < size; ++i) {
    const char c = data[i];
    if (c == '\r') {
      out_ += "\r\n";
      afterCr_ = true;
      lineOpen_ = false;
    } else if (c == '\n') {
      // The LF of a CR LF pair (possibly split across pieces) is already out.
      if (!afterCr_) out_ += "\r\n";
      afterCr_ = false;
      lineOpen_ = false;
    } else {
      out_ += c;
      afterCr_ = false;
      lineOpen_ = true;
    }
  }
  return out_.empty() || next_.Write(out_.data(), out_.size());
}

bool TextModeSink::Finish() {
  if (!lineOpen_) return true;
  lineOpen_ = false;
  return next_.Write("\r\n", 2);
}

}  // namespace vx::net
