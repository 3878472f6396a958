/*
 * Checks the reading and writing of P-256 public keys (DER SubjectPublicKeyInfo, also as Base64)
 * and of ECDSA signatures (a SEQUENCE of two INTEGERs). Input made by openssl shows that valid
 * encodings are read and written back byte for byte. Refusals start from a valid encoding that is
 * then cut, extended or altered in one place, and the tests compare the error kind or a word of
 * the detail text, so a refusal for the wrong reason fails too. The signature cases are assembled
 * by the small helpers here and not by the encoder, so an error shared by encoder and parser
 * cannot hide itself.
 */
#include "trust/p256_der.h"

#include <gtest/gtest.h>

#include "support/openssl_env.h"
#include "sys/base64.h"

namespace vx {
namespace {

// Takes two digits at a time: "3044" gives the bytes 30 44. A last odd digit is dropped without
// notice, and std::stoi throws on a pair that does not start with a hex digit, so pass only whole,
// valid pairs.
std::string FromHex(std::string_view hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  return out;
}

// A key and a signature of it made by openssl (see ecdsa_verify_test.cpp).
constexpr char kKeyBase64[] =
    "MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAE/zp1WttJQbPtE25L0MWOU+QgUYkmbqJrK5O2/"
    "qCU0hDv6SGPGQLfbV9hj7o+z91ilHjt9YTswt5iHnXms1Lj2w==";
// r is 31 bytes, so its INTEGER is shorter than the usual 32 or 33.
constexpr char kShortRSignature[] =
    "3044021f32bf9e666841bc4836fe139988358f3206dba519aa72b5c11cffb7954033c6022100ecd723e5fcf895c1adf4adaf283b"
    "290daf25362bc"
    "97aefdc4c522ba969bf516f";

// 91 bytes: the two of the outer header and the 0x59 = 89 it announces.
std::string KeyDer() { return DecodeBase64(kKeyBase64).Value(); }

// Hand-built DER, independent of the encoder under test; contents < 128 bytes.
std::string Tlv(int tag, const std::string& content) {
  // The length goes into a single byte. From 128 on its top bit would be set, which DER reads as
  // the start of a long-form length, so larger contents would need another helper. Two 32-byte
  // values stay well below: 2 * (2 + 32) = 68.
  return std::string(1, static_cast<char>(tag)) + static_cast<char>(content.size()) + content;
}
// Takes the INTEGER contents exactly as given, without adding or stripping a sign byte, which is
// what lets the tests build forms a correct encoder would not write.
std::string Signature(const std::string& r, const std::string& s) {
  return Tlv(0x30, Tlv(0x02, r) + Tlv(0x02, s));
}

// The first byte of X and the last byte of Y pin both ends of the 64 coordinate bytes, so a shift
// by one or swapped halves would show here even if the encoder undid the same mistake.
TEST(P256PublicKeyInfo, ReadsOpensslsEncodingAndWritesItBack) {
  const auto key = ParseP256PublicKeyInfo(KeyDer());
  ASSERT_TRUE(key.Ok()) << key.Detail();
  EXPECT_EQ(key.Value().X[0], 0xFF);
  EXPECT_EQ(key.Value().Y[31], 0xDB);
  EXPECT_EQ(EncodeP256PublicKeyInfo(key.Value()), KeyDer());
}

TEST(P256PublicKeyInfo, RefusesEveryTruncationAndTrailingBytes) {
  const std::string der = KeyDer();
  for (std::size_t length = 0; length < der.size(); ++length) {
    EXPECT_FALSE(ParseP256PublicKeyInfo(der.substr(0, length)).Ok()) << length;
  }
  // Adding the char '\0' appends a real zero byte; adding the literal "\0" would append nothing,
  // and the test would parse the valid key.
  EXPECT_FALSE(ParseP256PublicKeyInfo(der + '\0').Ok());
}

// The offsets follow from the layout below: the algorithm's OID fills bytes 6 to 12, the curve's
// 15 to 22, the BIT STRING starts at 23, its count of unused bits is byte 25 and the point's form
// byte is 26. Well-formed DER naming another algorithm or curve is Unsupported; a broken or
// unaccepted form is Malformed.
TEST(P256PublicKeyInfo, RefusesNonCanonicalAndForeignForms) {
  const std::string der = KeyDer();  // 30 59 | 30 13 06 07 <ecPublicKey> 06 08 <prime256v1> | 03 42 00 04 X Y
  struct Case {
    const char* name;
    std::string input;
    const char* errorPart;
    P256Error error;
  };
  std::string longForm = der;
  // Writes the same length, 89, in two bytes (81 59). BER allows that, but DER demands the
  // shortest form, so one key has only one accepted encoding.
  longForm.replace(0, 2, "\x30\x81\x59");
  std::string indefinite = der;
  indefinite[1] = '\x80';
  std::string otherCurve = der;
  otherCurve[22] = '\x08';  // ...03 01 08: not prime256v1
  std::string otherAlgorithm = der;
  otherAlgorithm[11] = '\x01';  // ...02 01 -> 01 01
  std::string unusedBits = der;
  unusedBits[25] = '\x01';
  std::string hybridPoint = der;
  hybridPoint[26] = '\x06';
  const Case cases[] = {
      {"long length form", longForm, "SubjectPublicKeyInfo", P256Error::Malformed},
      {"indefinite length", indefinite, "SubjectPublicKeyInfo", P256Error::Malformed},
      {"another curve", otherCurve, "P-256", P256Error::Unsupported},
      {"another algorithm", otherAlgorithm, "elliptic-curve", P256Error::Unsupported},
      {"unused bits", unusedBits, "BIT STRING", P256Error::Malformed},
      {"hybrid point", hybridPoint, "uncompressed", P256Error::Malformed},
  };
  for (const auto& c : cases) {
    const auto key = ParseP256PublicKeyInfo(c.input);
    ASSERT_FALSE(key.Ok()) << c.name;
    EXPECT_EQ(key.Error(), c.error) << c.name << ": " << to_string(key.Error());
    EXPECT_NE(key.Detail().find(c.errorPart), std::string::npos) << c.name << ": " << key.Detail();
  }
}

TEST(P256PublicKeyInfo, RefusesOpensslKeysOfOtherKinds) {
  VX_REQUIRE_OPENSSL_FIXTURE();
  const std::pair<const char*, const char*> cases[] = {
      {"compressed.b64", "compressed"}, {"p384.b64", "P-256"}, {"rsa.b64", "elliptic-curve"}};
  for (const auto& [file, errorPart] : cases) {
    const auto der = DecodeBase64(test::OpensslFixtureLine(file));
    // Checked apart from the parse, so that a fixture that is not Base64 is not mistaken for a
    // refused key.
    ASSERT_TRUE(der.Ok()) << file;
    const auto key = ParseP256PublicKeyInfo(der.Value());
    ASSERT_FALSE(key.Ok()) << file;
    EXPECT_NE(key.Detail().find(errorPart), std::string::npos) << file << ": " << key.Detail();
  }
  // The fixture of the right kind goes through the same steps and must pass, which ties the
  // refusals above to the kind of key.
  const auto key = ParseP256PublicKeyInfo(DecodeBase64(test::OpensslFixtureLine("key.b64")).Value());
  EXPECT_TRUE(key.Ok()) << key.Detail();
}

TEST(P256PublicKeyInfo, SettingsValueIsOneLineOfBase64) {
  const auto key = ParseP256PublicKeyBase64(kKeyBase64);
  ASSERT_TRUE(key.Ok()) << key.Detail();
  EXPECT_EQ(EncodeP256PublicKeyInfo(key.Value()), KeyDer());
  const std::string text = kKeyBase64;
  // 91 bytes make 124 Base64 characters. The first 120 decode without error to 90 bytes, so that
  // case gets past the Base64 step and fails in the DER, as does the empty text.
  const std::pair<std::string, const char*> cases[] = {
      {text.substr(0, 64) + "\n" + text.substr(64), "base64"},
      {text + "\n", "base64"},
      {"", "SubjectPublicKeyInfo"},
      {text.substr(0, 120), "SubjectPublicKeyInfo"},  // whole base64 groups, DER cut short
  };
  for (const auto& [value, reason] : cases) {
    const auto refused = ParseP256PublicKeyBase64(value);
    ASSERT_FALSE(refused.Ok()) << value;
    EXPECT_NE(refused.Detail().find(reason), std::string::npos) << value << ": " << refused.Detail();
  }
}

TEST(EcdsaSignature, ShortValuesArePaddedToTheRawForm) {
  const std::string der = FromHex(kShortRSignature);
  const auto read = ParseEcdsaP256Signature(der);
  ASSERT_TRUE(read.Ok()) << read.Detail();
  const EcdsaP256Signature& signature = read.Value();
  EXPECT_EQ(signature.R[0], 0x00);  // 31 bytes right-aligned
  EXPECT_EQ(signature.R[1], 0x32);
  EXPECT_EQ(signature.R[31], 0xC6);
  EXPECT_EQ(signature.S[0], 0xEC);  // the sign byte dropped
  EXPECT_EQ(EncodeEcdsaP256Signature(signature), der);
}

TEST(EcdsaSignature, EncodingAddsAndStripsTheSignByte) {
  // Only three bytes are set; the length checked below holds only if the rest start as zero. r
  // then takes 33 bytes with its sign byte and s one, so the SEQUENCE holds (2 + 33) + (2 + 1) =
  // 38 = 0x26 bytes.
  EcdsaP256Signature signature;
  signature.R[0] = 0x80;  // top bit set: needs the 0x00 sign byte
  signature.R[31] = 1;
  signature.S[31] = 0x7F;  // one byte long
  const std::string der = EncodeEcdsaP256Signature(signature);
  // The explicit length keeps the final zero byte, at which a string built from the bare literal
  // would stop.
  EXPECT_EQ(der.substr(0, 5), std::string("\x30\x26\x02\x21\x00", 5));
  EXPECT_EQ(der.substr(der.size() - 3), std::string("\x02\x01\x7F", 3));
  const auto read = ParseEcdsaP256Signature(der);
  ASSERT_TRUE(read.Ok()) << read.Detail();
  EXPECT_EQ(read.Value(), signature);
}

TEST(EcdsaSignature, RefusesNonCanonicalOrOutOfRangeValues) {
  const std::string r32(32, '\x11');
  const std::string s = std::string(1, '\x22') + std::string(31, '\x01');
  std::string longSequence = Signature(r32, s);
  // The argument is built before replace runs, so longSequence[1] is still the old length byte,
  // 0x44, and the header becomes 30 81 44.
  longSequence.replace(0, 2, std::string("\x30\x81", 2) + longSequence[1]);
  struct Case {
    const char* name;
    std::string input;
    P256Error error;
  };
  constexpr auto kMalformed = P256Error::Malformed;
  constexpr auto kOutOfRange = P256Error::OutOfRange;
  // Malformed is for a wrong encoding, OutOfRange for a correct one whose value cannot be used. A
  // zero before 0x11 is superfluous because the top bit of 0x11 is clear, while a zero before 0x80
  // is required, so that value fails only for its 33 bytes.
  const Case cases[] = {
      {"superfluous zero byte", Signature(std::string(1, '\0') + r32, s), kMalformed},
      {"negative r", Signature(std::string(1, '\x80') + std::string(31, '\x01'), s), kMalformed},
      {"r is zero", Signature(std::string(1, '\0'), s), kOutOfRange},
      {"s is zero", Signature(r32, std::string(1, '\0')), kOutOfRange},
      {"empty INTEGER", Signature(std::string(), s), kMalformed},
      {"r of 33 bytes", Signature(std::string(1, '\x01') + r32, s), kOutOfRange},
      {"r of 33 bytes with sign byte", Signature(std::string(1, '\0') + std::string(1, '\x80') + r32, s),
       kOutOfRange},
      {"bytes after the signature", Signature(r32, s) + '\0', kMalformed},
      {"a third INTEGER", Tlv(0x30, Tlv(0x02, r32) + Tlv(0x02, s) + Tlv(0x02, "\x01")), kMalformed},
      {"a SET, not a SEQUENCE", Tlv(0x31, Tlv(0x02, r32) + Tlv(0x02, s)), kMalformed},
      {"long length form", longSequence, kMalformed},
      {"OCTET STRING for r", Tlv(0x30, Tlv(0x04, r32) + Tlv(0x02, s)), kMalformed},
      {"raw r||s", r32 + s, kMalformed},
      {"empty", "", kMalformed},
  };
  for (const auto& c : cases) {
    const auto signature = ParseEcdsaP256Signature(c.input);
    ASSERT_FALSE(signature.Ok()) << c.name;
    EXPECT_EQ(signature.Error(), c.error) << c.name << ": " << signature.Detail();
    EXPECT_FALSE(signature.Detail().empty()) << c.name;
  }
  // Without this, a fault in r32, s or the helpers could make the cases above fail for a reason
  // other than their own.
  const auto base = ParseEcdsaP256Signature(Signature(r32, s));
  EXPECT_TRUE(base.Ok()) << "the base case itself must pass: " << base.Detail();
}

TEST(EcdsaSignature, RefusesEveryTruncation) {
  const std::string der = FromHex(kShortRSignature);
  for (std::size_t length = 0; length < der.size(); ++length) {
    EXPECT_FALSE(ParseEcdsaP256Signature(der.substr(0, length)).Ok()) << length;
  }
}

}  // namespace
}  // namespace vx
