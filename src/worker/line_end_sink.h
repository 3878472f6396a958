#pragma once
// Converts line ends while streaming: CR LF, a lone CR and a lone LF all
// become CR LF, and the last line gets one too (Finish). A CR at the end of
// one piece is held until the next piece shows whether an LF follows.
#include <string>

#include "net/http_client.h"

namespace vx {

class LineEndSink final : public net::BodySink {
 public:
  explicit LineEndSink(net::BodySink& inner) : inner_(inner) {}
  bool Write(const char* data, std::size_t size) override;
  // Ends the last line; call once after the whole body.
  bool Finish();

 private:
  net::BodySink& inner_;
  std::string out_;
  bool pendingCr_ = false;
  bool lineOpen_ = false;  // bytes written since the last line end
};

}  // namespace vx
