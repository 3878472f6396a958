/*
 * Checks a P-256 signature through CNG. The DER form is parsed before anything else, then the
 * provider and the message's digest are obtained, the key is imported from a blob built here, and
 * the digest is checked against the raw signature. A failed import leaves no key to release; after
 * a successful one the scoped owner holds the handle.
 */
#include <algorithm>
#include <vector>

#include "trust/bcrypt_api_win.h"
#include "trust/crypto_handles_win.h"
#include "trust/ecdsa_verify.h"
#include "trust/sha256.h"

namespace vx {

SignatureCheck VerifyEcdsaP256Sha256(const P256PublicKey& key, std::string_view derSignature,
                                     std::string_view message) {
  const auto signature = ParseEcdsaP256Signature(derSignature);
  if (!signature.Ok()) return SignatureCheck::BadEncoding;
  const BcryptApi* api = Bcrypt();
  const BCRYPT_ALG_HANDLE provider = SharedEcdsaP256Provider();
  if (api == nullptr || provider == nullptr) return SignatureCheck::Unavailable;
  const auto digest = Sha256Of(message);
  if (!digest) return SignatureCheck::Unavailable;

  // BCRYPT_ECCPUBLIC_BLOB: the header, then X and Y, each 32 bytes big-endian.
  std::vector<UCHAR> blob(sizeof(BCRYPT_ECCKEY_BLOB) + 2 * kP256Bytes);
  BCRYPT_ECCKEY_BLOB header{BCRYPT_ECDSA_PUBLIC_P256_MAGIC, static_cast<ULONG>(kP256Bytes)};
  std::copy_n(reinterpret_cast<const UCHAR*>(&header), sizeof header, blob.begin());
  std::copy(key.X.begin(), key.X.end(), blob.begin() + sizeof header);
  std::copy(key.Y.begin(), key.Y.end(), blob.begin() + sizeof header + kP256Bytes);
  BCRYPT_KEY_HANDLE imported = nullptr;
  if (api->ImportKeyPair(provider, nullptr, BCRYPT_ECCPUBLIC_BLOB, &imported, blob.data(),
                         static_cast<ULONG>(blob.size()), 0) != 0) {
    return SignatureCheck::BadKey;
  }
  const ScopedBcryptKey publicKey(imported);

  // CNG takes r || s, each left-padded to the curve's size.
  UCHAR raw[2 * kP256Bytes];
  // This relies on R and S being kP256Bytes long each: S starts right behind R and the two fill
  // `raw` exactly.
  std::copy(signature.Value().R.begin(), signature.Value().R.end(), raw);
  std::copy(signature.Value().S.begin(), signature.Value().S.end(), raw + kP256Bytes);
  const NTSTATUS status = api->VerifySignature(publicKey.Get(), nullptr, const_cast<PUCHAR>(digest->data()),
                                               static_cast<ULONG>(digest->size()), raw, sizeof raw, 0);
  // Only a zero status counts as Valid; a call that fails for another reason is reported as
  // Mismatch too.
  return status == 0 ? SignatureCheck::Valid : SignatureCheck::Mismatch;
}

}  // namespace vx
