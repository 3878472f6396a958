#include "sys/base64.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

TEST(Base64, RfcVectorsBothWays) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, encoded] : cases) {
    EXPECT_EQ(EncodeBase64(plain), encoded);
    EXPECT_EQ(DecodeBase64(encoded).ValueOr("(refused)"), plain) << encoded;
  }
}

TEST(Base64, EveryByteValueRoundTrips) {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  for (std::size_t length = 0; length <= bytes.size(); length += 85) {
    const std::string part = bytes.substr(bytes.size() - length);
    EXPECT_EQ(DecodeBase64(EncodeBase64(part)).ValueOr("(refused)"), part) << length;
  }
  EXPECT_EQ(DecodeBase64(EncodeBase64(bytes)).ValueOr("(refused)"), bytes);
}

// One key has one spelling: anything a lenient decoder would tolerate is
// refused, so a settings value is exactly what `base64 -w0` printed.
TEST(Base64, RefusesEveryOtherSpelling) {
  constexpr auto kLength = Base64Error::Length;
  constexpr auto kLetter = Base64Error::Letter;
  constexpr auto kPadding = Base64Error::Padding;
  const std::pair<const char*, Base64Error> bad[] = {
      {"Zg", kLength},        // padding missing
      {"Zg=", kLength},       // padding short
      {"Zh==", kPadding},     // bits under the padding not zero
      {"Zm9=", kPadding},     // same, one pad letter
      {"Zm 9v", kLength},     // blank inside
      {"Zm9v\n", kLength},    // line end
      {" Zm9v", kLength},     // leading blank
      {"=Zm9", kLetter},      // padding first
      {"Zm==Zm9v", kLetter},  // padding in the middle
      {"Z===", kLetter},      // three pad letters
      {"====", kLetter},      // nothing but padding
      {"Zm9v-_8=", kLetter},  // URL-safe alphabet
      {"Zm9vYg=a", kLetter},  // letter after padding
      {"Zm9vY\x80==", kLetter},
  };
  for (const auto& [text, error] : bad) {
    const auto decoded = DecodeBase64(text);
    ASSERT_FALSE(decoded.Ok()) << text;
    EXPECT_EQ(decoded.Error(), error) << text << ": " << decoded.Detail();
  }
}

}  // namespace
}  // namespace vx
