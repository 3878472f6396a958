#include <openssl/err.h>
#include <openssl/x509.h>

#include "trust/crypto_handles_posix.h"
#include "trust/ecdsa_verify.h"
#include "trust/sha256.h"

namespace vx {

SignatureCheck VerifyEcdsaP256Sha256(const P256PublicKey& key, std::string_view derSignature,
                                     std::string_view message) {
  const auto signature = ParseEcdsaP256Signature(derSignature);
  if (!signature.Ok()) return SignatureCheck::BadEncoding;
  const auto digest = Sha256Of(message);
  if (!digest) return SignatureCheck::Unavailable;

  // libcrypto checks that the point lies on the curve while decoding it.
  const std::string info = EncodeP256PublicKeyInfo(key);
  const auto* cursor = reinterpret_cast<const unsigned char*>(info.data());
  ScopedEvpKey publicKey(::d2i_PUBKEY(nullptr, &cursor, static_cast<long>(info.size())));
  if (!publicKey) {
    ::ERR_clear_error();
    return SignatureCheck::BadKey;
  }
  ScopedEvpKeyContext context(::EVP_PKEY_CTX_new(publicKey.Get(), nullptr));
  if (!context || ::EVP_PKEY_verify_init(context.Get()) != 1 ||
      ::EVP_PKEY_CTX_set_signature_md(context.Get(), ::EVP_sha256()) != 1) {
    ::ERR_clear_error();
    return SignatureCheck::Unavailable;
  }
  // The parser accepts only the canonical encoding, so this is the same
  // bytes it was given.
  const std::string canonical = EncodeEcdsaP256Signature(signature.Value());
  const int result =
      ::EVP_PKEY_verify(context.Get(), reinterpret_cast<const unsigned char*>(canonical.data()),
                        canonical.size(), digest->data(), digest->size());
  ::ERR_clear_error();
  return result == 1 ? SignatureCheck::Valid : SignatureCheck::Mismatch;
}

}  // namespace vx
