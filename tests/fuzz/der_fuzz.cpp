// libFuzzer target: every parser of key and signature encodings, on the same
// bytes: the settings' PUBLICKEY (base64 of a SubjectPublicKeyInfo), the
// server's DER signature, and the publisher's PEM key file. The strict
// parsers accept one spelling only, so whatever they accept must encode back
// to exactly the bytes given.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "keys/private_key_pem.h"
#include "sys/base64.h"
#include "trust/p256_der.h"

namespace {

void CheckPublicKey(std::string_view der) {
  const auto key = vx::ParseP256PublicKeyInfo(der);
  if (key.Ok() && vx::EncodeP256PublicKeyInfo(key.Value()) != der) __builtin_trap();
  if (!key.Ok() && key.Detail().empty()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  CheckPublicKey(bytes);

  const auto signature = vx::ParseEcdsaP256Signature(bytes);
  if (signature.Ok() && vx::EncodeEcdsaP256Signature(signature.Value()) != bytes) __builtin_trap();
  if (!signature.Ok() && signature.Detail().empty()) __builtin_trap();

  if (const auto decoded = vx::DecodeBase64(bytes); decoded.Ok()) {
    if (vx::EncodeBase64(decoded.Value()) != bytes) __builtin_trap();
    CheckPublicKey(decoded.Value());
  }

  std::string error;
  const auto key = vx::publish::ParsePrivateKeyPem(bytes, error);
  if (key && key->Public) {
    const auto again =
        vx::publish::ParsePrivateKeyPem(vx::publish::EncodePrivateKeyPem(key->D, *key->Public), error);
    if (!again || again->D != key->D || again->Public != key->Public) __builtin_trap();
  }
  return 0;
}
