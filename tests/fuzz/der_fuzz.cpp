// libFuzzer target: every parser of key and signature encodings, on the same
// bytes: the settings' PUBLICKEY (base64 of a SubjectPublicKeyInfo), the
// server's DER signature, and the publisher's PEM key file. The strict
// parsers accept one spelling only, so whatever they accept must encode back
// to exactly the bytes given.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "private_key_pem.h"
#include "trust/base64.h"
#include "trust/p256_der.h"

namespace {

void CheckPublicKey(std::string_view der) {
  std::string error;
  const auto key = vx::ParseP256PublicKeyInfo(der, error);
  if (key && vx::EncodeP256PublicKeyInfo(*key) != der) __builtin_trap();
  if (!key && error.empty()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  CheckPublicKey(bytes);

  std::string error;
  const auto signature = vx::ParseEcdsaP256Signature(bytes, error);
  if (signature && vx::EncodeEcdsaP256Signature(*signature) != bytes) __builtin_trap();

  if (const auto decoded = vx::DecodeBase64(bytes)) {
    if (vx::EncodeBase64(*decoded) != bytes) __builtin_trap();
    CheckPublicKey(*decoded);
  }

  const auto key = vx::publish::ParsePrivateKeyPem(bytes, error);
  if (key && key->Public) {
    const auto again = vx::publish::ParsePrivateKeyPem(vx::publish::EncodePrivateKeyPem(key->D, *key->Public), error);
    if (!again || again->D != key->D || again->Public != key->Public) __builtin_trap();
  }
  return 0;
}
