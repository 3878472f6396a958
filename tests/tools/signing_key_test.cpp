/*
 * Exercises SigningKey together with the verifier that reads its signatures: keys are generated or
 * loaded from PEM, sign a message, and VerifyEcdsaP256Sha256 must agree. Files it cannot use must
 * yield no key and a reason.
 */
#include "keys/signing_key.h"

#include <gtest/gtest.h>

#include "support/openssl_env.h"
#include "sys/base64.h"
#include "trust/ecdsa_verify.h"

namespace vx::publish {
namespace {

// Covers an empty, a short and a 100000-byte message. Each signature must also fail once "!" is
// appended, so a verifier that accepts everything would not pass. The PEM round trip must keep the
// same public key.
TEST(SigningKey, NewKeySignsWhatTheUpdaterVerifies) {
  std::string error;
  const auto key = SigningKey::Generate(error);
  ASSERT_TRUE(key) << error;
  for (const std::string& message :
       {std::string(), std::string("vxupdate-manifest 1\n"), std::string(100000, 'z')}) {
    const auto signature = key->Sign(message, error);
    ASSERT_TRUE(signature) << error;
    EXPECT_EQ(VerifyEcdsaP256Sha256(key->Public(), *signature, message), SignatureCheck::Valid);
    EXPECT_EQ(VerifyEcdsaP256Sha256(key->Public(), *signature, message + "!"), SignatureCheck::Mismatch);
  }
  const auto reread = SigningKey::FromPem(key->Pem(), error);
  ASSERT_TRUE(reread) << error;
  EXPECT_EQ(reread->Public(), key->Public());
}

// The expected public key comes from a separate file and is also the one used to verify, so a
// wrongly derived key cannot confirm itself.
TEST(SigningKey, OpensslKeysSign) {
  VX_REQUIRE_OPENSSL_FIXTURE();
  for (const char* name : {"key", "sec1"}) {
    std::string error;
    const auto key = SigningKey::FromPem(test::OpensslFixture(std::string(name) + ".pem"), error);
    ASSERT_TRUE(key) << name << ": " << error;
    const auto der = DecodeBase64(test::OpensslFixtureLine(std::string(name) + ".b64"));
    ASSERT_TRUE(der.Ok()) << der.Detail();
    const auto expected = ParseP256PublicKeyInfo(der.Value());
    ASSERT_TRUE(expected.Ok()) << expected.Detail();
    EXPECT_EQ(key->Public(), expected.Value()) << name;
    const auto signature = key->Sign("message", error);
    ASSERT_TRUE(signature) << error;
    EXPECT_EQ(VerifyEcdsaP256Sha256(expected.Value(), *signature, "message"), SignatureCheck::Valid) << name;
  }
}

// A loader that prompted for the passphrase of encrypted.pem would stall the run here.
TEST(SigningKey, RefusesEncryptedAndForeignKeysWithoutAsking) {
  VX_REQUIRE_OPENSSL_FIXTURE();
  for (const char* file : {"encrypted.pem", "rsa.pem", "p384.pem", "key.b64"}) {
    std::string error;
    EXPECT_FALSE(SigningKey::FromPem(test::OpensslFixture(file), error)) << file;
    EXPECT_FALSE(error.empty()) << file;
  }
}

}  // namespace
}  // namespace vx::publish
