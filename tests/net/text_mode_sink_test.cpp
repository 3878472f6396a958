/*
 * Feeds text to a TextModeSink and checks what reaches the receiver behind it: CR, LF and CRLF
 * line ends come out as CRLF, and Finish closes an unfinished last line. Convert sends the input
 * in two pieces, so a CRLF pair split between them must still count once. A receiver that refuses
 * a piece makes Write fail.
 */
#include "net/text_mode_sink.h"

#include <gtest/gtest.h>

#include <string>

namespace vx::net {
namespace {

struct StringSink : BodySink {
  std::string data;
  // A negative count takes everything; n lets n writes through and refuses from then on.
  int refuseAfter = -1;
  bool Write(const char* d, std::size_t n) override {
    if (refuseAfter == 0) return false;
    if (refuseAfter > 0) --refuseAfter;
    data.append(d, n);
    return true;
  }
};

std::string Convert(const std::string& in, std::size_t cut) {
  StringSink out;
  TextModeSink text(out);
  EXPECT_TRUE(text.Write(in.data(), cut));
  EXPECT_TRUE(text.Write(in.data() + cut, in.size() - cut));
  EXPECT_TRUE(text.Finish());
  return out.data;
}

TEST(TextModeSink, EveryLineEndsInCrLfWhereverThePiecesSplit) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"", ""},
      {"a\nb", "a\r\nb\r\n"},
      {"a\r\nb\r\n", "a\r\nb\r\n"},
      {"a\rb\r", "a\r\nb\r\n"},
      {"a\r\r\nb", "a\r\n\r\nb\r\n"},
      {"a\n\rb", "a\r\n\r\nb\r\n"},
      {"\r\n\r\n", "\r\n\r\n"},
      {"\n\n", "\r\n\r\n"},
      {"\r", "\r\n"},
      {"x", "x\r\n"},
      {std::string("a\0b\n\0", 5), std::string("a\0b\r\n\0\r\n", 8)},
  };
  for (const auto& c : cases) {
    // Both ends are included, so either piece may be empty.
    for (std::size_t cut = 0; cut <= c.in.size(); ++cut) {
      EXPECT_EQ(Convert(c.in, cut), c.out) << "input of " << c.in.size() << " bytes cut at " << cut;
    }
  }
}

TEST(TextModeSink, ReportsARefusingReceiver) {
  StringSink out;
  out.refuseAfter = 1;
  TextModeSink text(out);
  EXPECT_TRUE(text.Write("a\n", 2));
  EXPECT_FALSE(text.Write("b", 1));
}

}  // namespace
}  // namespace vx::net
