/*
 * Checks ECDSA verification over P-256 with SHA-256 against signatures made by OpenSSL. Constants
 * in the source cover short r and s values, and fixture files cover changed messages, swapped keys
 * and altered signatures. The results must stay distinct: BadEncoding for bytes that are not a
 * well-formed signature, Mismatch for a well-formed one that does not hold.
 */
#include "trust/ecdsa_verify.h"

#include <gtest/gtest.h>

#include "support/openssl_env.h"
#include "sys/base64.h"

namespace vx {
namespace {

// Reads two digits at a time, so "3045" becomes the bytes 0x30 and 0x45. An odd digit at the end
// is dropped.
std::string FromHex(std::string_view hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  }
  return out;
}

// Goes from base64 to DER to the key, and throws with the decoder's detail, so a bad constant is
// not mistaken for a failed verification.
P256PublicKey KeyFromBase64(const std::string& base64) {
  const auto der = DecodeBase64(base64);
  if (!der.Ok()) throw std::runtime_error("bad test key: " + der.Detail());
  const auto key = ParseP256PublicKeyInfo(der.Value());
  if (!key.Ok()) throw std::runtime_error("bad test key: " + key.Detail());
  return key.Value();
}

// Made once with the openssl command line, by signing "short signature N"
// with a fresh P-256 key until signatures turned up whose r or s has fewer
// than 32 significant bytes (about one in 128 does):
//   openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out key.pem
//   printf 'short signature 44' | openssl dgst -sha256 -sign key.pem | xxd -p
// They exercise the padding between DER and CNG's raw r || s.
constexpr char kShortKey[] =
    "MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAE/zp1WttJQbPtE25L0MWOU+QgUYkmbqJrK5O2/"
    "qCU0hDv6SGPGQLfbV9hj7o+z91ilHjt9YTswt5iHnXms1Lj2w==";
struct ShortCase {
  const char* what;
  const char* message;
  const char* signatureHex;
};
// In the first signature, 0220 announces 32 bytes for r, but the first is a 00 that DER adds
// because 0x96 has its top bit set; 31 bytes are left. In the last one, 021f gives 31 bytes with
// no 00, as 0x32 has that bit clear. Both must be padded to 32 on the left.
constexpr ShortCase kShortCases[] = {
    {"r of 31 bytes with its top bit set", "short signature 44",
     "3045022000963b33bec21d878aa0c5b16477b060b0f2b85dd0e98814a511d91db50f3223022100fa065c3560cdb4e540f23c8c5"
     "40140af"
     "c0b17803a31eb627b757ab3b1701be54"},
    {"s of 31 bytes", "short signature 102",
     "3044022100cd4000182fc18a6c0f2c623eb168a007e4142e0e44ab0c9e987fc54523b97a33021f3c3dac076b45e0c09bac10a6d"
     "21de70b"
     "c1166bed878a0770ba033298a826f8"},
    {"s of 31 bytes with its top bit set", "short signature 180",
     "3045022100e2db5885db812fba5e9937af2d5a00556a3d56437cc935811cffa0d014c42beb02200090b9b197471dde47f66ae8f"
     "fed4c82"
     "d0863b3eefb43903b2ef2aa132418b28"},
    {"r of 31 bytes", "short signature 2279",
     "3044021f32bf9e666841bc4836fe139988358f3206dba519aa72b5c11cffb7954033c6022100ecd723e5fcf895c1adf4adaf283"
     "b290daf"
     "25362bc97aefdc4c522ba969bf516f"},
};

TEST(EcdsaVerify, OpensslSignaturesWithShortValuesVerify) {
  const P256PublicKey key = KeyFromBase64(kShortKey);
  for (const auto& c : kShortCases) {
    const std::string signature = FromHex(c.signatureHex);
    EXPECT_EQ(VerifyEcdsaP256Sha256(key, signature, c.message), SignatureCheck::Valid) << c.what;
    std::string altered = c.message;
    // Flips the lowest bit of the last digit, turning "44" into "45", so the length stays the
    // same.
    altered.back() ^= 1;
    EXPECT_EQ(VerifyEcdsaP256Sha256(key, signature, altered), SignatureCheck::Mismatch) << c.what;
  }
}

// Loads one message with signatures by two different keys. Each test gets its own copy and may
// alter it freely.
class OpensslSigned : public ::testing::Test {
 protected:
  // The fixture check comes before any file is read. gtest does not run the test body when SetUp
  // skips or fails fatally.
  void SetUp() override {
    VX_REQUIRE_OPENSSL_FIXTURE();
    key_ = KeyFromBase64(test::OpensslFixtureLine("key.b64"));
    otherKey_ = KeyFromBase64(test::OpensslFixtureLine("other.b64"));
    message_ = test::OpensslFixture("message.bin");
    signature_ = test::OpensslFixture("message.sig");
    otherSignature_ = test::OpensslFixture("message.other.sig");
  }
  P256PublicKey key_;
  P256PublicKey otherKey_;
  std::string message_;
  std::string signature_;
  std::string otherSignature_;
};

TEST_F(OpensslSigned, SignatureOfTheKeyVerifies) {
  EXPECT_EQ(VerifyEcdsaP256Sha256(key_, signature_, message_), SignatureCheck::Valid);
  EXPECT_EQ(VerifyEcdsaP256Sha256(otherKey_, otherSignature_, message_), SignatureCheck::Valid);
}

// Samples bytes 0, 7, 14 and so on, then tries one byte more and one byte less.
TEST_F(OpensslSigned, AnyChangedMessageByteIsAMismatch) {
  for (std::size_t at = 0; at < message_.size(); at += 7) {
    std::string altered = message_;
    altered[at] ^= 0x01;
    ASSERT_EQ(VerifyEcdsaP256Sha256(key_, signature_, altered), SignatureCheck::Mismatch) << "byte " << at;
  }
  EXPECT_EQ(VerifyEcdsaP256Sha256(key_, signature_, message_ + "x"), SignatureCheck::Mismatch);
  EXPECT_EQ(VerifyEcdsaP256Sha256(key_, signature_, message_.substr(1)), SignatureCheck::Mismatch);
}

// Both signatures are good under their own key, as SignatureOfTheKeyVerifies shows, so only the
// pairing is wrong here.
TEST_F(OpensslSigned, AnotherKeysSignatureIsAMismatch) {
  EXPECT_EQ(VerifyEcdsaP256Sha256(key_, otherSignature_, message_), SignatureCheck::Mismatch);
  EXPECT_EQ(VerifyEcdsaP256Sha256(otherKey_, signature_, message_), SignatureCheck::Mismatch);
}

// Every shorter length must fail as an encoding error, the empty signature included, because the
// length in the DER header no longer fits. Adding '\0' as a char appends one real byte, and
// trailing bytes are refused too.
TEST_F(OpensslSigned, TruncatedOrExtendedSignatureIsRefusedUnread) {
  for (std::size_t length = 0; length < signature_.size(); ++length) {
    ASSERT_EQ(VerifyEcdsaP256Sha256(key_, signature_.substr(0, length), message_),
              SignatureCheck::BadEncoding)
        << length;
  }
  EXPECT_EQ(VerifyEcdsaP256Sha256(key_, signature_ + '\0', message_), SignatureCheck::BadEncoding);
}

// Only value bytes change, never a DER tag or length, so the result is Mismatch and not
// BadEncoding. s takes at most 35 bytes with its header, so the 40th byte from the end belongs to
// r.
TEST_F(OpensslSigned, ChangedSignatureValueIsAMismatch) {
  for (std::size_t fromEnd : {1u, 20u, 40u}) {
    std::string altered = signature_;
    altered[altered.size() - fromEnd] ^= 0x01;  // inside s, or inside r for 40
    EXPECT_EQ(VerifyEcdsaP256Sha256(key_, altered, message_), SignatureCheck::Mismatch) << fromEnd;
  }
}

TEST_F(OpensslSigned, ValuesAtOrAboveTheGroupOrderNeverVerify) {
  auto read = ParseEcdsaP256Signature(signature_);
  ASSERT_TRUE(read.Ok()) << read.Detail();
  // Points into read, which therefore has to outlive it.
  EcdsaP256Signature* signature = &read.Value();
  // n, the order of P-256: r and s must be below it.
  const std::string order = FromHex("ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551");
  // Encoding the changed value again keeps the DER well formed, so the value of s itself is what
  // gets refused: first exactly n, then all 0xFF, far above it. r stays as signed.
  std::copy(order.begin(), order.end(), signature->S.begin());
  EXPECT_EQ(VerifyEcdsaP256Sha256(key_, EncodeEcdsaP256Signature(*signature), message_),
            SignatureCheck::Mismatch);
  signature->S.fill(0xFF);
  EXPECT_EQ(VerifyEcdsaP256Sha256(key_, EncodeEcdsaP256Signature(*signature), message_),
            SignatureCheck::Mismatch);
}

TEST_F(OpensslSigned, PointOffTheCurveNeverVerifies) {
  P256PublicKey offCurve = key_;
  // For a given X at most two Y values lie on the curve, Y and p - Y, and changing the lowest bit
  // leads in practice to neither.
  offCurve.Y[31] ^= 0x01;
  const SignatureCheck check = VerifyEcdsaP256Sha256(offCurve, signature_, message_);
  // libcrypto and Windows refuse the point on import; Wine's CNG imports it
  // and the check fails.
  EXPECT_TRUE(check == SignatureCheck::BadKey || check == SignatureCheck::Mismatch) << to_string(check);
}

}  // namespace
}  // namespace vx
