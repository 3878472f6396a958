#pragma once
// Incremental HTTP/1.1 reply parser: bytes in as they arrive, body pieces
// out through a callback. Pure: no sockets, no clock, so it can be fed a
// reply cut at any byte boundary.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "net/chunked_decoder.h"

namespace vx::net {

struct ReplyHead {
  int VersionMinor = 1;  // HTTP/1.x
  int Status = 0;
  std::string Reason;
  // Names in lower case, values with surrounding blanks removed, in order.
  std::vector<std::pair<std::string, std::string>> Headers;

  // The first value of the header (name in any case); "" when absent.
  std::string Find(std::string_view name) const;
  bool Has(std::string_view name) const;
};

// How the end of the body is found.
enum class BodyFraming { None, Length, Chunked, UntilClose };

class ResponseParser {
 public:
  enum class Result { NeedMore, Done, Error };
  // Receives decoded body bytes; false stops parsing with SinkRefused().
  using BodyCallback = std::function<bool(const char*, std::size_t)>;
  // Runs once the final (non-1xx) head is complete, before any body byte;
  // false stops parsing (the caller then drops the connection).
  using HeadCallback = std::function<bool(const ReplyHead&)>;

  static constexpr std::size_t kMaxHeadBytes = 64 * 1024;
  // Interim (1xx) replies skipped before the final one; a server that sends
  // more is not going to answer.
  static constexpr int kMaxInterimReplies = 8;

  explicit ResponseParser(bool headRequest = false) : headRequest_(headRequest) {}

  void SetCallbacks(HeadCallback onHead, BodyCallback onBody) {
    onHead_ = std::move(onHead);
    onBody_ = std::move(onBody);
  }

  // Consumes bytes; `consumed` (when given) tells how many belonged to this
  // reply (bytes past Done do not). After Error the count means nothing: a
  // failed reply's connection is never used again.
  Result Feed(const char* data, std::size_t size, std::size_t* consumed = nullptr);
  // The peer closed the connection: completes a close-framed body, anything
  // else unfinished is an error.
  Result FinishAtClose();

  const ReplyHead& Head() const { return head_; }
  BodyFraming Framing() const { return framing_; }
  // Content-Length when present and numeric, else -1. Several headers
  // must agree, or the reply is malformed.
  std::int64_t DeclaredLength() const { return declaredLength_; }
  std::int64_t BodyBytes() const { return bodyBytes_; }
  const std::string& ErrorText() const { return error_; }
  bool SinkRefused() const { return sinkRefused_; }
  bool HeadStopped() const { return headStopped_; }
  // The connection may carry another request after this reply.
  bool KeepAlive() const;

 private:
  enum class Stage { Head, Body, Done, Failed };

  Result Fail(std::string text);
  Result ParseHeadBlock();
  bool StartBody();
  Result FeedBody(const char* data, std::size_t size, std::size_t& used);
  Result FeedChunked(const char* data, std::size_t size, std::size_t& used);
  bool Emit(const char* data, std::size_t size);

  bool headRequest_;
  HeadCallback onHead_;
  BodyCallback onBody_;
  Stage stage_ = Stage::Head;
  std::string headBuffer_;
  ReplyHead head_;
  BodyFraming framing_ = BodyFraming::None;
  std::int64_t declaredLength_ = -1;
  std::int64_t remaining_ = 0;  // of the Content-Length body
  std::int64_t bodyBytes_ = 0;
  ChunkedDecoder chunked_{kMaxHeadBytes};
  int interimReplies_ = 0;
  std::string error_;
  bool sinkRefused_ = false;
  bool headStopped_ = false;
};

}  // namespace vx::net
