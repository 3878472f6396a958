#pragma once
// A reply body streamed into a file.
#include "net/http_client.h"
#include "sys/files.h"

namespace vx {

class FileSink final : public net::BodySink {
 public:
  explicit FileSink(OutputFile& file) : file_(file) {}
  bool Write(const char* data, std::size_t size) override { return file_.Write(data, size); }

 private:
  OutputFile& file_;
};

}  // namespace vx
