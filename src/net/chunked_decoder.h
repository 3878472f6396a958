#pragma once
// The body of a reply in chunked transfer coding, decoded as its bytes
// arrive: hex size lines (extensions skipped), each chunk's bytes handed on,
// then the trailer up to the final blank line. Pure, like the reply parser
// that owns it (net/response_parser.h): any cut of the input gives the same
// result. A bare LF is taken wherever CR LF is due, as servers send both.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace vx::net {

class ChunkedDecoder {
 public:
  enum class Result { NeedMore, Done, Error };
  // Receives decoded bytes; false stops decoding with Error and no text.
  using Emit = std::function<bool(const char*, std::size_t)>;

  // A chunk extension or trailer longer than `maxLineBytes` fails.
  explicit ChunkedDecoder(std::size_t maxLineBytes) : maxLineBytes_(maxLineBytes) {}

  // Consumes bytes up to the end of the body; `used` tells how many were
  // part of it (bytes past Done are not). After Error, ErrorText says why
  // unless `emit` refused.
  Result Feed(const char* data, std::size_t size, std::size_t& used, const Emit& emit);
  const std::string& ErrorText() const { return error_; }

 private:
  // One state per position in the chunk grammar.
  enum class State {
    Size,          // reading the hex digits of a chunk size
    SizeBlanks,    // blanks after the size, before an extension or the line end
    Extension,     // ";name=value" after the size: skipped up to the line end
    SizeLf,        // a CR ended the size line; its LF must follow
    Data,          // copying the chunk's bytes to the body
    DataCr,        // the chunk's bytes are done; its CR (or a bare LF) must follow
    DataLf,        // the CR after the chunk's bytes was seen; its LF must follow
    TrailerStart,  // at the start of a trailer line, or of the final blank line
    Trailer,       // inside a trailer field: skipped up to its LF
    TrailerLf,     // a CR opened the final blank line; its LF ends the body
    Done,          // the final blank line was read
  };

  // The most hex digits of a size: 15 keep any size well inside 63 bits.
  static constexpr std::size_t kMaxSizeDigits = 15;

  Result Fail(std::string text);
  // The digits of the size line are complete: on to its bytes, or the trailer.
  void SizeLineDone();

  std::size_t maxLineBytes_;
  State state_ = State::Size;
  std::string sizeDigits_;      // of the size line being read
  std::int64_t remaining_ = 0;  // bytes of the current chunk still to come
  std::size_t lineBytes_ = 0;   // of extensions or trailer skipped since the last size line
  std::string error_;
};

}  // namespace vx::net
