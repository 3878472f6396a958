#pragma once
// Decompresses a gzip file piece by piece (members one after another, as
// logrotate and cat leave them), so a log of any size passes through a
// fixed buffer. Natively zlib does the work; the Windows build carries no
// zlib and says so, and the admin unpacks rotated logs first.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace vx::publish::census {

class GzipStream {
 public:
  using Output = std::function<void(const char* data, std::size_t size)>;
  GzipStream();
  ~GzipStream();
  GzipStream(const GzipStream&) = delete;
  GzipStream& operator=(const GzipStream&) = delete;

  // False, with `problem` set, when the bytes are not gzip or this build
  // cannot decompress.
  bool Feed(const char* data, std::size_t size, const Output& out, std::string& problem);
  // False when the input ended inside a member.
  bool Finish(std::string& problem);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace vx::publish::census
