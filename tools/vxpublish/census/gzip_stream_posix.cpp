/*
 * Inflates gzip input with zlib, passing each piece of output to the callback as it is produced.
 * Feed may be called with pieces cut anywhere, since the zlib state lives on between calls; Finish
 * comes after the last one and tells a complete file from a truncated one.
 */
#include <zlib.h>

#include <vector>

#include "census/gzip_stream.h"

namespace vx::publish::census {

struct GzipStream::State {
  z_stream stream{};
  bool open = false;
  bool inMember = false;
  std::vector<unsigned char> out = std::vector<unsigned char>(256 * 1024);
  ~State() {
    // Only a stream that inflateInit2 accepted may be ended.
    if (open) inflateEnd(&stream);
  }
};

GzipStream::GzipStream() : state_(std::make_unique<State>()) {
  // 15 + 16: a gzip wrapper, the largest window.
  state_->open = inflateInit2(&state_->stream, 15 + 16) == Z_OK;
}

GzipStream::~GzipStream() = default;

bool GzipStream::Feed(const char* data, std::size_t size, const Output& out, std::string& problem) {
  State& s = *state_;
  if (!s.open) {
    problem = "zlib could not start";
    return false;
  }
  s.stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
  s.stream.avail_in = static_cast<uInt>(size);
  while (s.stream.avail_in > 0) {
    // Set before inflating, so even one byte of a header counts as a begun member. Empty input
    // never gets here, and Finish accepts it.
    s.inMember = true;
    s.stream.next_out = s.out.data();
    s.stream.avail_out = static_cast<uInt>(s.out.size());
    const int status = inflate(&s.stream, Z_NO_FLUSH);
    const std::size_t produced = s.out.size() - s.stream.avail_out;
    if (produced > 0) out(reinterpret_cast<const char*>(s.out.data()), produced);
    if (status == Z_STREAM_END) {
      // The next member, if any, starts afresh.
      s.inMember = false;
      // The reset leaves next_in and avail_in alone, so the loop goes on with the bytes after this
      // member.
      inflateReset(&s.stream);
      continue;
    }
    if (status != Z_OK && status != Z_BUF_ERROR) {
      problem =
          std::string("not a sound gzip file (") + (s.stream.msg ? s.stream.msg : "inflate failed") + ")";
      return false;
    }
    if (status == Z_BUF_ERROR && produced == 0) break;
  }
  return true;
}

bool GzipStream::Finish(std::string& problem) {
  if (!state_->inMember) return true;
  problem = "the gzip file is cut short";
  return false;
}

}  // namespace vx::publish::census
