/*
 * Turns the bytes of an HTTP/1 reply into a parsed head and decoded body pieces, however the input
 * is cut. Feed drives a state machine: it gathers bytes until a head is complete, has it parsed,
 * lets StartBody choose the framing, then passes the rest to the body code for that framing. Body
 * bytes go through Emit, which counts them and calls the receiver. A failure is kept in the stage,
 * so later calls report it again. FinishAtClose must follow when the peer closes, since a
 * close-framed body has no other end.
 */
#include "net/response_parser.h"

#include "sys/number_text.h"
#include "sys/text_rules.h"

namespace vx::net {
namespace {

// Blanks around header values; a stray CR before a bare LF goes too.
std::string_view Trim(std::string_view s) { return TrimBytes(s, " \t\r"); }

// Digits only; a list of equal values ("5, 5") counts as that value, as
// some proxies repeat the header. -1 when not a usable number.
std::int64_t ParseContentLength(std::string_view value) {
  // -1 stands for "no item yet"; parsed items are never negative, so comparing starts with the
  // second. "5, 6" gives -1.
  std::int64_t result = -1;
  while (true) {
    const auto comma = value.find(',');
    const std::string_view item = Trim(value.substr(0, comma));
    // Eighteen digits stay below the signed 64-bit limit (about 9.2e18), so the cast cannot turn
    // negative. The empty test also refuses "5,", whose second item is empty.
    if (item.empty() || item.size() > 18) return -1;
    const std::optional<std::uint64_t> parsed = ParseDecimal(item);
    if (!parsed) return -1;
    const auto n = static_cast<std::int64_t>(*parsed);
    if (result >= 0 && n != result) return -1;
    result = n;
    if (comma == std::string_view::npos) return result;
    value.remove_prefix(comma + 1);
  }
}

bool HasToken(std::string_view list, std::string_view token) {
  const std::string lower = LowerCase(list);
  std::string_view rest = lower;
  while (!rest.empty()) {
    const auto comma = rest.find(',');
    if (Trim(rest.substr(0, comma)) == token) return true;
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return false;
}

// The byte after the blank line that ends a head, searching from `from`;
// npos when the head is not complete yet.
std::size_t HeadEnd(const std::string& buffer, std::size_t from) {
  // Both line endings are accepted, even mixed. In "A\r\n\r\n" the first LF is at 2 with CR and LF
  // after it, so the result is 5.
  for (std::size_t i = buffer.find('\n', from); i != std::string::npos; i = buffer.find('\n', i + 1)) {
    if (i + 1 < buffer.size() && buffer[i + 1] == '\n') return i + 2;
    if (i + 2 < buffer.size() && buffer[i + 1] == '\r' && buffer[i + 2] == '\n') return i + 3;
  }
  return std::string::npos;
}

}  // namespace

// Only the argument is folded, as ParseHeadBlock stores names in lower case. An empty value and a
// missing header look the same here; Has tells them apart.
std::string ReplyHead::Find(std::string_view name) const {
  const std::string lower = LowerCase(name);
  for (const auto& [n, v] : Headers) {
    if (n == lower) return v;
  }
  return {};
}

bool ReplyHead::Has(std::string_view name) const {
  const std::string lower = LowerCase(name);
  for (const auto& header : Headers) {
    if (header.first == lower) return true;
  }
  return false;
}

// A body that runs to the close uses up the connection, whatever the headers say. Otherwise
// "close" wins, HTTP/1.1 stays open by default and HTTP/1.0 only with "keep-alive". The stage is
// not looked at, so the answer counts only after Done.
bool ResponseParser::KeepAlive() const {
  if (framing_ == BodyFraming::UntilClose) return false;
  const std::string connection = head_.Find("connection");
  if (HasToken(connection, "close")) return false;
  return head_.VersionMinor >= 1 || HasToken(connection, "keep-alive");
}

ResponseParser::Result ResponseParser::Fail(std::string text) {
  stage_ = Stage::Failed;
  error_ = std::move(text);
  return Result::Error;
}

ResponseParser::Result ResponseParser::Feed(const char* data, std::size_t size, std::size_t* consumed) {
  std::size_t used = 0;
  Result result = Result::NeedMore;
  while (true) {
    // Both end stages are tested before the input is, so a reply that ends on the last byte of
    // `data` is reported as Done, not NeedMore.
    if (stage_ == Stage::Failed) {
      result = Result::Error;
      break;
    }
    if (stage_ == Stage::Done) {
      result = Result::Done;
      break;
    }
    if (used == size) break;
    if (stage_ == Stage::Head) {
      const std::size_t before = headBuffer_.size();
      headBuffer_.append(data + used, size - used);
      // The blank line may be split between calls, so the search goes back two bytes: with "\n\r"
      // at the old end and a new "\n", the LF at before - 2 is found again and `end` is before +
      // 1.
      const std::size_t end = HeadEnd(headBuffer_, before >= 2 ? before - 2 : 0);
      if (end == std::string::npos) {
        used = size;
        if (headBuffer_.size() > kMaxHeadBytes) return Fail("Reply header block is larger than 64 KiB");
        continue;
      }
      if (end > kMaxHeadBytes) return Fail("Reply header block is larger than 64 KiB");
      // The first `before` bytes were counted by earlier calls. Cutting the buffer at `end` drops
      // body bytes appended along with the head; they are read again from `data`.
      used += end - before;
      headBuffer_.resize(end);
      if (ParseHeadBlock() == Result::Error) break;
      continue;
    }
    std::size_t taken = 0;
    result = FeedBody(data + used, size - used, taken);
    used += taken;
    if (result == Result::Error) break;
  }
  if (consumed) *consumed = used;
  // `result` can still be NeedMore when the head failed, so the stage decides.
  return stage_ == Stage::Failed ? Result::Error : result;
}

// Fills a local head and moves it to head_ only after the whole block is read, so a malformed
// block leaves the previous head_ in place.
ResponseParser::Result ResponseParser::ParseHeadBlock() {
  ReplyHead head;
  std::string_view block(headBuffer_);
  bool first = true;
  while (!block.empty()) {
    const auto lf = block.find('\n');
    std::string_view line = block.substr(0, lf);
    block.remove_prefix(lf == std::string_view::npos ? block.size() : lf + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (first) {
      first = false;
      // "HTTP/1.1 200 OK": version, three-digit code, optional reason.
      if (line.size() < 12 || line.substr(0, 7) != "HTTP/1." || !IsDecimalDigit(line[7]) || line[8] != ' ')
        return Fail("Malformed reply status line: " + std::string(line.substr(0, 80)));
      const std::optional<std::uint64_t> code = ParseDecimal(line.substr(9, 3));
      if (!code) return Fail("Malformed reply status line: " + std::string(line.substr(0, 80)));
      const auto status = static_cast<int>(*code);
      // "HTTP/1.1 200" is exactly 12 bytes; "HTTP/1.1 2000" is refused here instead of being read
      // as 200.
      if (line.size() > 12 && line[12] != ' ')
        return Fail("Malformed reply status line: " + std::string(line.substr(0, 80)));
      if (status < 100) return Fail("Malformed reply status code: " + std::string(line.substr(0, 80)));
      head.VersionMinor = static_cast<int>(*ParseDecimal(line.substr(7, 1)));
      head.Status = status;
      head.Reason = std::string(Trim(line.size() > 12 ? line.substr(13) : std::string_view()));
      continue;
    }
    if (line.empty()) break;
    if (line.front() == ' ' || line.front() == '\t') {
      // A folded continuation of the previous field.
      if (head.Headers.empty()) return Fail("Malformed reply header: continuation without a field");
      auto& value = head.Headers.back().second;
      const std::string_view more = Trim(line);
      if (!more.empty()) {
        if (!value.empty()) value += ' ';
        value.append(more);
      }
      continue;
    }
    const auto colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0)
      return Fail("Malformed reply header line: " + std::string(line.substr(0, 80)));
    const std::string_view name = line.substr(0, colon);
    // "Content-Length : 5" is refused: stored with its trailing blank, the name would not match in
    // StartBody.
    if (name.find_first_of(" \t") != std::string_view::npos)
      return Fail("Malformed reply header name: " + std::string(name.substr(0, 80)));
    head.Headers.emplace_back(LowerCase(name), std::string(Trim(line.substr(colon + 1))));
  }
  // `block` points into this buffer, so it is cleared only after the last line is read; `head`
  // holds its own copies. After an interim reply the next head must start with an empty buffer.
  headBuffer_.clear();
  head_ = std::move(head);
  // Interim replies (100 Continue, 103 Early Hints) are skipped.
  if (head_.Status < 200) {
    if (++interimReplies_ > kMaxInterimReplies)
      return Fail("More than " + std::to_string(kMaxInterimReplies) + " interim (1xx) replies");
    return Result::NeedMore;
  }
  stage_ = Stage::Body;
  if (!StartBody()) return Result::Error;
  return stage_ == Stage::Done ? Result::Done : Result::NeedMore;
}

bool ResponseParser::StartBody() {
  bool lengthPresent = false;
  bool lengthsDiffer = false;
  for (const auto& [name, value] : head_.Headers) {
    if (name != "content-length") continue;
    const std::int64_t length = ParseContentLength(value);
    // A malformed value is -1 here, so "5" next to "x" counts as a conflict.
    if (lengthPresent && length != declaredLength_) lengthsDiffer = true;
    declaredLength_ = length;
    lengthPresent = true;
  }
  // Which of two lengths frames the body cannot be known, and taking either
  // could splice one reply into the next.
  if (lengthsDiffer) {
    Fail("Conflicting Content-Length headers");
    return false;
  }
  const std::string coding = LowerCase(Trim(head_.Find("transfer-encoding")));
  // These replies have no body even when their headers announce one; the parser would wait for
  // bytes that do not come.
  if (headRequest_ || head_.Status == 204 || head_.Status == 304) {
    framing_ = BodyFraming::None;
  } else if (!coding.empty()) {
    // Only a final "chunked" frames the body; any other coding runs to the close.
    const auto comma = coding.rfind(',');
    // "gzip, chunked" gives Chunked, "chunked, gzip" gives UntilClose. In both cases a
    // Content-Length does not frame the body.
    const std::string_view last =
        Trim(std::string_view(coding).substr(comma == std::string::npos ? 0 : comma + 1));
    framing_ = last == "chunked" ? BodyFraming::Chunked : BodyFraming::UntilClose;
  } else if (lengthPresent) {
    if (declaredLength_ < 0) {
      Fail("Malformed Content-Length: " + head_.Find("content-length").substr(0, 40));
      return false;
    }
    framing_ = BodyFraming::Length;
    remaining_ = declaredLength_;
  } else {
    framing_ = BodyFraming::UntilClose;
  }
  // Called after the framing is chosen, so Framing() and DeclaredLength() are already set for the
  // callback.
  if (onHead_ && !onHead_(head_)) {
    headStopped_ = true;
    Fail("Reply refused after its head");
    return false;
  }
  // With no body byte to come, Done must be set now; at the end of the input Feed would otherwise
  // answer NeedMore.
  if (framing_ == BodyFraming::None || (framing_ == BodyFraming::Length && remaining_ == 0))
    stage_ = Stage::Done;
  return true;
}

bool ResponseParser::Emit(const char* data, std::size_t size) {
  if (size == 0) return true;
  bodyBytes_ += static_cast<std::int64_t>(size);
  if (onBody_ && !onBody_(data, size)) {
    sinkRefused_ = true;
    Fail("The receiver of the reply body refused it");
    return false;
  }
  return true;
}

ResponseParser::Result ResponseParser::FeedBody(const char* data, std::size_t size, std::size_t& used) {
  switch (framing_) {
    case BodyFraming::Length: {
      // The minimum is taken in 64 bits, before narrowing to size_t, which may be smaller. With 10
      // bytes remaining and 25 given, 10 are taken and 15 stay unconsumed.
      const std::size_t take =
          static_cast<std::size_t>(std::min<std::int64_t>(remaining_, static_cast<std::int64_t>(size)));
      used = take;
      if (!Emit(data, take)) return Result::Error;
      remaining_ -= static_cast<std::int64_t>(take);
      if (remaining_ == 0) stage_ = Stage::Done;
      return stage_ == Stage::Done ? Result::Done : Result::NeedMore;
    }
    case BodyFraming::UntilClose:
      used = size;
      return Emit(data, size) ? Result::NeedMore : Result::Error;
    case BodyFraming::Chunked:
      return FeedChunked(data, size, used);
    case BodyFraming::None:
      break;
  }
  stage_ = Stage::Done;
  return Result::Done;
}

// The decoder hands its output to Emit, so a refusal by the receiver is recorded there and
// bodyBytes_ counts decoded bytes.
ResponseParser::Result ResponseParser::FeedChunked(const char* data, std::size_t size, std::size_t& used) {
  const auto emit = [this](const char* bytes, std::size_t count) { return Emit(bytes, count); };
  switch (chunked_.Feed(data, size, used, emit)) {
    case ChunkedDecoder::Result::NeedMore:
      return Result::NeedMore;
    case ChunkedDecoder::Result::Done:
      stage_ = Stage::Done;
      return Result::Done;
    case ChunkedDecoder::Result::Error:
      break;
  }
  // A refusing sink has already failed the reply, with its own text.
  return stage_ == Stage::Failed ? Result::Error : Fail(chunked_.ErrorText());
}

ResponseParser::Result ResponseParser::FinishAtClose() {
  switch (stage_) {
    case Stage::Done:
      return Result::Done;
    case Stage::Failed:
      return Result::Error;
    case Stage::Head:
      // The status is 0 only until a first head is parsed: a close after a 100 reply counts as
      // inside the head, even with an empty buffer.
      return Fail(headBuffer_.empty() && head_.Status == 0 ? "Connection closed before any reply"
                                                           : "Connection closed inside the reply head");
    case Stage::Body:
      break;
  }
  if (framing_ == BodyFraming::UntilClose) {
    stage_ = Stage::Done;
    return Result::Done;
  }
  if (framing_ == BodyFraming::Length) {
    return Fail("Connection closed after " + std::to_string(bodyBytes_) + " of " +
                std::to_string(declaredLength_) + " body bytes");
  }
  return Fail("Connection closed inside a chunked body after " + std::to_string(bodyBytes_) + " bytes");
}

}  // namespace vx::net
