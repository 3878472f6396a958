#pragma once
// ECDSA P-256 with SHA-256 signature checks through the system's crypto
// library: CNG (bcrypt.dll, loaded when first needed) on Windows, OpenSSL's
// libcrypto on the host. Both builds accept exactly the same signatures: the
// DER form is checked by the one strict parser before either library sees it.
#include <string>
#include <string_view>

#include "trust/p256_der.h"

namespace vx {

enum class SignatureCheck {
  Valid,        // made over these bytes with the private half of this key
  Mismatch,     // well formed, but not by this key over these bytes
  BadEncoding,  // not one canonical DER ECDSA P-256 signature
  BadKey,       // the crypto library refused the public key (not on the curve)
  Unavailable,  // no ECDSA or SHA-256 provider on this system (bcrypt.dll
                // does not exist before Windows Vista)
};
std::string to_string(SignatureCheck check);

// `derSignature` as `openssl dgst -sha256 -sign` writes it, over `message`.
SignatureCheck VerifyEcdsaP256Sha256(const P256PublicKey& key, std::string_view derSignature,
                                     std::string_view message);

}  // namespace vx
