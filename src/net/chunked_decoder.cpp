/*
 * Strips the chunk framing from a body as its bytes come in and hands the data to `emit`. Feed
 * acts on the current state, and whatever must outlast a call is kept in members, so a size line
 * or a chunk may be cut at any byte. SizeLineDone turns the collected digits into the count that
 * the data state works off, or goes on to the trailer when the size is zero. An Error return
 * leaves `used` as the caller passed it.
 */
#include "net/chunked_decoder.h"

#include <algorithm>
#include <utility>

#include "sys/number_text.h"

namespace vx::net {

ChunkedDecoder::Result ChunkedDecoder::Fail(std::string text) {
  error_ = std::move(text);
  return Result::Error;
}

// Feed gets here only with 1 to 15 hex digits collected, which is why the parse result is used
// unchecked. "1A" sets remaining_ to 26.
void ChunkedDecoder::SizeLineDone() {
  // The digits were checked one by one as they came.
  remaining_ = static_cast<std::int64_t>(*ParseHex(sizeDigits_));
  sizeDigits_.clear();
  state_ = remaining_ == 0 ? State::TrailerStart : State::Data;
  // Extension bytes counted on this size line must not use up the allowance of the trailer or of a
  // later extension.
  lineBytes_ = 0;
}

ChunkedDecoder::Result ChunkedDecoder::Feed(const char* data, std::size_t size, std::size_t& used,
                                            const Emit& emit) {
  std::size_t i = 0;
  while (i < size && state_ != State::Done) {
    const char c = data[i];
    switch (state_) {
      case State::Size:
        if (HexDigitValue(c) >= 0) {
          // Leading zeros count as well: a sixteenth digit fails even when the value is small.
          if (sizeDigits_.size() == kMaxSizeDigits) return Fail("Chunk size too large");
          sizeDigits_ += c;
          ++i;
          break;
        }
        if (sizeDigits_.empty()) return Fail("Malformed chunk size");
        if (c == ' ' || c == '\t')
          state_ = State::SizeBlanks;
        else if (c == ';')
          state_ = State::Extension;
        else if (c == '\r')
          state_ = State::SizeLf;
        else if (c == '\n')
          SizeLineDone();
        else
          return Fail("Malformed chunk size");
        ++i;
        break;
      case State::SizeBlanks:
        if (c == ';')
          state_ = State::Extension;
        else if (c == '\r')
          state_ = State::SizeLf;
        else if (c == '\n')
          SizeLineDone();
        else if (c != ' ' && c != '\t')
          return Fail("Malformed chunk size line");
        ++i;
        break;
      case State::Extension:
        if (c == '\r')
          state_ = State::SizeLf;
        else if (c == '\n')
          SizeLineDone();
        else if (++lineBytes_ > maxLineBytes_)
          return Fail("Chunk extension too long");
        ++i;
        break;
      case State::SizeLf:
        if (c != '\n') return Fail("Malformed chunk size line end");
        SizeLineDone();
        ++i;
        break;
      case State::Data: {
        // With 10 bytes due and 4 left in the input, 4 are handed on and 6 stay in remaining_ for
        // the next call.
        const std::size_t take =
            static_cast<std::size_t>(std::min<std::int64_t>(remaining_, static_cast<std::int64_t>(size - i)));
        if (take > 0 && !emit(data + i, take)) return Result::Error;
        remaining_ -= static_cast<std::int64_t>(take);
        i += take;
        if (remaining_ == 0) state_ = State::DataCr;
        break;
      }
      case State::DataCr:
        if (c == '\r')
          state_ = State::DataLf;
        else if (c == '\n')
          state_ = State::Size;
        else
          return Fail("Chunk data longer than its size");
        ++i;
        break;
      case State::DataLf:
        if (c != '\n') return Fail("Chunk data longer than its size");
        state_ = State::Size;
        ++i;
        break;
      case State::TrailerStart:
        if (c == '\r')
          state_ = State::TrailerLf;
        else if (c == '\n')
          state_ = State::Done;
        else
          state_ = State::Trailer;
        ++i;
        break;
      case State::Trailer:
        if (c == '\n')
          state_ = State::TrailerStart;
        else if (++lineBytes_ > maxLineBytes_)
          return Fail("Chunked trailer too long");
        ++i;
        break;
      case State::TrailerLf:
        if (c != '\n') return Fail("Malformed end of chunked body");
        state_ = State::Done;
        ++i;
        break;
      case State::Done:
        break;
    }
  }
  // A call made after the end of the body takes nothing: `used` is 0 and the result is Done again.
  used = i;
  return state_ == State::Done ? Result::Done : Result::NeedMore;
}

}  // namespace vx::net
