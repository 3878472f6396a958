#pragma once
// P-256 private keys in the PEM files OpenSSL writes, read and written by
// hand for the Windows build (CNG has no PEM or PKCS#8 support of its own):
// "PRIVATE KEY" (PKCS#8, `openssl genpkey -algorithm EC -pkeyopt
// ec_paramgen_curve:P-256`) and "EC PRIVATE KEY" (SEC1, `openssl ecparam
// -genkey`). Encrypted keys are refused with a hint to decrypt them first.
#include <optional>
#include <string>
#include <string_view>

#include "trust/p256_der.h"

namespace vx::publish {

struct P256PrivateKey {
  P256Scalar D{};
  // OpenSSL always stores it; CNG needs it to import the private key.
  std::optional<P256PublicKey> Public;
};

std::optional<P256PrivateKey> ParsePrivateKeyPem(std::string_view pem, std::string& error);

// PKCS#8 PEM, byte for byte as OpenSSL 3 writes a P-256 key: no curve
// parameters inside the ECPrivateKey, the public point included, 64
// base64 letters a line.
std::string EncodePrivateKeyPem(const P256Scalar& d, const P256PublicKey& publicKey);

// "PUBLICKEY=" and the base64 of the SubjectPublicKeyInfo: the settings line.
std::string PublicKeySettingLine(const P256PublicKey& publicKey);

}  // namespace vx::publish
