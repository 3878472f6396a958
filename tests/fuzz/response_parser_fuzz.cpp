// The reply parser on any bytes: no crash, no hang, and the same outcome
// whether the reply arrives whole or cut into pieces anywhere.
//   byte 0: bit 0 = reply to a HEAD request; byte 1: how to cut; then the reply.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "net/response_parser.h"

namespace {

using vx::net::ReplyHead;
using vx::net::ResponseParser;

struct Outcome {
  ResponseParser::Result result = ResponseParser::Result::NeedMore;
  int heads = 0;
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::size_t consumed = 0;
  std::string error;
  std::int64_t declared = -1;
  bool keepAlive = false;
  bool operator==(const Outcome&) const = default;
};

// Feeds `reply` in pieces ending at `cuts` (then the rest), stopping once the
// parser is done or failed; a parser still wanting more then sees the close.
Outcome Parse(std::string_view reply, bool head, const std::vector<std::size_t>& cuts) {
  Outcome out;
  ResponseParser parser(head);
  parser.SetCallbacks(
      [&](const ReplyHead& h) {
        ++out.heads;
        out.status = h.Status;
        out.headers = h.Headers;
        return true;
      },
      [&](const char* d, std::size_t n) {
        out.body.append(d, n);
        return true;
      });
  std::size_t at = 0;
  std::vector<std::size_t> ends = cuts;
  ends.push_back(reply.size());
  for (std::size_t end : ends) {
    std::size_t used = 0;
    out.result = parser.Feed(reply.data() + at, end - at, &used);
    if (used > end - at) std::abort();
    out.consumed += used;
    at = end;
    if (out.result != ResponseParser::Result::NeedMore) break;
  }
  if (out.result == ResponseParser::Result::NeedMore) out.result = parser.FinishAtClose();
  out.error = parser.ErrorText();
  out.declared = parser.DeclaredLength();
  out.keepAlive = parser.KeepAlive();
  if (parser.BodyBytes() != static_cast<std::int64_t>(out.body.size())) std::abort();
  if (out.heads > 1) std::abort();
  if (out.result == ResponseParser::Result::Done && parser.Framing() == vx::net::BodyFraming::Length &&
      static_cast<std::int64_t>(out.body.size()) != out.declared)
    std::abort();
  return out;
}

// Cut points from a small generator: pieces of 1 to 16 bytes, or every byte.
std::vector<std::size_t> Cuts(std::size_t size, unsigned seed) {
  std::vector<std::size_t> cuts;
  unsigned state = seed * 2654435761u + 1;
  for (std::size_t at = 0;;) {
    state = state * 1103515245u + 12345u;
    at += seed == 0 ? 1 : 1 + (state >> 16) % 16;
    if (at >= size) break;
    cuts.push_back(at);
  }
  return cuts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const bool head = (data[0] & 1) != 0;
  const unsigned seed = data[1];
  const std::string_view reply(reinterpret_cast<const char*>(data + 2), size - 2);
  Outcome whole = Parse(reply, head, {});
  Outcome cut = Parse(reply, head, Cuts(reply.size(), seed));
  // A failed reply's connection is dropped, so how far it was read is moot.
  if (whole.result == ResponseParser::Result::Error) whole.consumed = cut.consumed = 0;
  if (!(whole == cut)) {
    std::fprintf(stderr,
                 "cut changed the outcome: result %d/%d, body %zu/%zu, consumed %zu/%zu, error '%s'/'%s'\n",
                 static_cast<int>(whole.result), static_cast<int>(cut.result), whole.body.size(),
                 cut.body.size(), whole.consumed, cut.consumed, whole.error.c_str(), cut.error.c_str());
    std::abort();
  }
  return 0;
}
