/*
 * Checks reading and writing of P-256 private keys as PEM text against key files from OpenSSL, and
 * then against text damaged on purpose. The fixture tests tie the parsed key to OpenSSL's own
 * bytes and public key; the last test encodes its own keys and needs no fixture.
 */
#include "keys/private_key_pem.h"

#include <gtest/gtest.h>

#include "support/openssl_env.h"

namespace vx::publish {
namespace {

// Parsing and encoding again must give back the whole file, so a change in line breaks or in an
// optional field fails here as well.
TEST(PrivateKeyPem, WritesOpensslsBytesForOpensslsKey) {
  VX_REQUIRE_OPENSSL_FIXTURE();
  const std::string pem = test::OpensslFixture("key.pem");
  std::string error;
  const auto key = ParsePrivateKeyPem(pem, error);
  ASSERT_TRUE(key) << error;
  ASSERT_TRUE(key->Public);
  EXPECT_EQ(EncodePrivateKeyPem(key->D, *key->Public), pem)
      << "the Windows keygen must write what genpkey writes";
  EXPECT_EQ(PublicKeySettingLine(*key->Public), "PUBLICKEY=" + test::OpensslFixtureLine("key.b64"));
}

TEST(PrivateKeyPem, ReadsSec1KeysAfterTheirParameters) {
  VX_REQUIRE_OPENSSL_FIXTURE();
  std::string error;
  const auto key = ParsePrivateKeyPem(test::OpensslFixture("sec1.pem"), error);
  ASSERT_TRUE(key) << error;
  ASSERT_TRUE(key->Public);
  EXPECT_EQ(PublicKeySettingLine(*key->Public), "PUBLICKEY=" + test::OpensslFixtureLine("sec1.b64"));
}

// The error is new for each file, so a reason left by the previous one cannot satisfy the search.
TEST(PrivateKeyPem, RefusesOtherKeysWithAReason) {
  VX_REQUIRE_OPENSSL_FIXTURE();
  const std::pair<const char*, const char*> cases[] = {
      {"encrypted.pem", "encrypted"}, {"rsa.pem", "elliptic-curve"}, {"p384.pem", "P-256"}};
  for (const auto& [file, reason] : cases) {
    std::string error;
    EXPECT_FALSE(ParsePrivateKeyPem(test::OpensslFixture(file), error)) << file;
    EXPECT_NE(error.find(reason), std::string::npos) << file << ": " << error;
  }
}

// The point is not the public key of scalar 1, yet the text is expected to parse. Each refusal
// below is then due to its own damage.
TEST(PrivateKeyPem, RefusesDamagedFiles) {
  P256Scalar d{};
  d[31] = 1;
  P256PublicKey point;
  point.X[0] = 1;
  const std::string good = EncodePrivateKeyPem(d, point);
  std::string error;
  ASSERT_TRUE(ParsePrivateKeyPem(good, error)) << error;

  // The group order n, highest byte first. Valid scalars run from 1 to n - 1, so 0 and n are the
  // refused neighbours of that range.
  P256Scalar order = {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF,
                      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xBC, 0xE6, 0xFA, 0xAD, 0xA7, 0x17,
                      0x9E, 0x84, 0xF3, 0xB9, 0xCA, 0xC2, 0xFC, 0x63, 0x25, 0x51};
  std::string badLetter = good;
  // The first line takes 28 characters with its line end, so index 40 falls inside the base64
  // text.
  badLetter[40] = '*';
  std::string cut = good;
  cut.erase(cut.find("-----END"));
  const std::pair<const char*, std::string> cases[] = {
      {"no key block", "-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n"},
      {"not base64", badLetter},
      {"no end line", cut},
      {"scalar zero", EncodePrivateKeyPem(P256Scalar{}, point)},
      {"scalar equal to the order", EncodePrivateKeyPem(order, point)},
      {"nothing", ""},
  };
  for (const auto& [name, text] : cases) {
    EXPECT_FALSE(ParsePrivateKeyPem(text, error)) << name;
  }
  order[31] = 0x50;  // n - 1 is the largest valid scalar
  EXPECT_TRUE(ParsePrivateKeyPem(EncodePrivateKeyPem(order, point), error)) << error;
}

}  // namespace
}  // namespace vx::publish
