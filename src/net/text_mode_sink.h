#pragma once
// Text-mode transfers: passes a body on with every line end as CR LF while it
// streams. CR LF, a lone CR and a lone LF each end a line; Finish() ends a
// last line that has no line end. Other bytes, NUL included, pass unchanged.
#include <cstddef>
#include <string>

#include "net/http_client.h"

namespace vx::net {

class TextModeSink : public BodySink {
 public:
  explicit TextModeSink(BodySink& next) : next_(next) {}
  bool Write(const char* data, std::size_t size) override;
  // Call once after the last piece; false when the receiver refused.
  bool Finish();

 private:
  BodySink& next_;
  std::string out_;        // reused conversion buffer, one piece at a time
  bool afterCr_ = false;   // the last byte was a CR, already written as CR LF
  bool lineOpen_ = false;  // bytes were written since the last line end
};

}  // namespace vx::net
