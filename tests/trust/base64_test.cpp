#include "trust/base64.h"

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
    EXPECT_EQ(DecodeBase64(encoded), std::optional<std::string>(plain)) << encoded;
  }
}

TEST(Base64, EveryByteValueRoundTrips) {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  for (std::size_t length = 0; length <= bytes.size(); length += 85) {
    const std::string part = bytes.substr(bytes.size() - length);
    EXPECT_EQ(DecodeBase64(EncodeBase64(part)), std::optional<std::string>(part)) << length;
  }
  EXPECT_EQ(DecodeBase64(EncodeBase64(bytes)), std::optional<std::string>(bytes));
}

// One key has one spelling: anything a lenient decoder would tolerate is
// refused, so a settings value is exactly what `base64 -w0` printed.
TEST(Base64, RefusesEveryOtherSpelling) {
  const char* bad[] = {
      "Zg",        // padding missing
      "Zg=",       // padding short
      "Zh==",      // bits under the padding not zero
      "Zm9=",      // same, one pad letter
      "Zm 9v",     // blank inside
      "Zm9v\n",    // line end
      " Zm9v",     // leading blank
      "=Zm9",      // padding first
      "Zm==Zm9v",  // padding in the middle
      "Z===",      // three pad letters
      "====",      // nothing but padding
      "Zm9v-_8=",  // URL-safe alphabet
      "Zm9vYg=a",  // letter after padding
      "Zm9vY\x80==",
  };
  for (const char* text : bad) EXPECT_FALSE(DecodeBase64(text)) << text;
}

}  // namespace
}  // namespace vx
