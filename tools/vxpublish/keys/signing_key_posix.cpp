/*
 * Holds one ECDSA P-256 private key in OpenSSL and lets callers make, load, write out and sign
 * with it. Generate and FromPem both end in P256PublicPart, which rejects other key types and
 * curves and extracts the public point, so a SigningKey they return has a P-256 key and its
 * matching public half. Failures come back as nullopt with a text in `error`, except in Pem, which
 * returns an empty string.
 */
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/pem.h>

#include "keys/signing_key.h"
#include "trust/crypto_handles_posix.h"

namespace vx::publish {
namespace {

// Takes the oldest queued OpenSSL error for the text and drops the rest, so a later failure cannot
// report a leftover from this one.
std::string OpenSslError(const std::string& what) {
  const unsigned long code = ::ERR_get_error();
  ::ERR_clear_error();
  if (code == 0) return what;
  char text[256];
  ::ERR_error_string_n(code, text, sizeof text);
  return what + " (" + text + ")";
}

bool ReadCoordinate(EVP_PKEY* key, const char* name, P256Scalar& out) {
  BIGNUM* raw = nullptr;
  if (::EVP_PKEY_get_bn_param(key, name, &raw) != 1) return false;
  const ScopedBigNum value(raw);
  // Pads with leading zeros to the full width: a coordinate that needs only 31 bytes gets a 0x00
  // in front. A plain conversion would shorten it and shift its bytes.
  return ::BN_bn2binpad(value.Get(), out.data(), static_cast<int>(out.size())) ==
         static_cast<int>(out.size());
}

// Encrypted keys would otherwise prompt on the terminal.
int RefusePassphrase(char*, int, int, void*) { return -1; }

}  // namespace

struct SigningKey::State {
  ScopedEvpKey key;
  P256PublicKey publicKey;
};

// These members are defined below State because destroying a unique_ptr needs the complete type. A
// moved-from key has a null state_, so Public, Pem and Sign must not be called on it.
SigningKey::SigningKey(std::unique_ptr<State> state) : state_(std::move(state)) {}
SigningKey::SigningKey(SigningKey&&) noexcept = default;
SigningKey& SigningKey::operator=(SigningKey&&) noexcept = default;
SigningKey::~SigningKey() = default;

namespace {

// The public point of `key`, when it is a P-256 key.
std::optional<P256PublicKey> P256PublicPart(EVP_PKEY* key, std::string& error) {
  char group[64] = {};
  std::size_t length = 0;
  if (!::EVP_PKEY_is_a(key, "EC") || ::EVP_PKEY_get_group_name(key, group, sizeof group, &length) != 1 ||
      std::string(group) != "prime256v1") {
    ::ERR_clear_error();
    error = "the key is not an ECDSA P-256 key";
    return std::nullopt;
  }
  P256PublicKey publicKey;
  if (!ReadCoordinate(key, OSSL_PKEY_PARAM_EC_PUB_X, publicKey.X) ||
      !ReadCoordinate(key, OSSL_PKEY_PARAM_EC_PUB_Y, publicKey.Y)) {
    error = OpenSslError("cannot read the key's public point");
    return std::nullopt;
  }
  return publicKey;
}

}  // namespace

std::optional<SigningKey> SigningKey::Generate(std::string& error) {
  auto state = std::make_unique<State>();
  state->key.Reset(::EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  if (!state->key) {
    error = OpenSslError("cannot generate a P-256 key");
    return std::nullopt;
  }
  const auto publicKey = P256PublicPart(state->key.Get(), error);
  if (!publicKey) return std::nullopt;
  state->publicKey = *publicKey;
  return SigningKey(std::move(state));
}

std::optional<SigningKey> SigningKey::FromPem(std::string_view pem, std::string& error) {
  const ScopedBio bio(::BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  auto state = std::make_unique<State>();
  // If the BIO could not be made, state->key stays empty and the check below reports both
  // failures.
  if (bio) state->key.Reset(::PEM_read_bio_PrivateKey(bio.Get(), nullptr, RefusePassphrase, nullptr));
  if (!state->key) {
    error = OpenSslError("cannot read an unencrypted private key from the key file");
    return std::nullopt;
  }
  const auto publicKey = P256PublicPart(state->key.Get(), error);
  if (!publicKey) return std::nullopt;
  state->publicKey = *publicKey;
  return SigningKey(std::move(state));
}

std::string SigningKey::Pem() const {
  const ScopedBio bio(::BIO_new(::BIO_s_mem()));
  // The null cipher means the PEM text is written unencrypted.
  if (!bio ||
      ::PEM_write_bio_PrivateKey(bio.Get(), state_->key.Get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    ::ERR_clear_error();
    return {};
  }
  char* data = nullptr;
  // `data` points into the BIO's own memory, so the string is built before `bio` is released.
  const long length = BIO_get_mem_data(bio.Get(), &data);
  return std::string(data, static_cast<std::size_t>(length));
}

const P256PublicKey& SigningKey::Public() const { return state_->publicKey; }

std::optional<std::string> SigningKey::Sign(std::string_view message, std::string& error) const {
  ScopedEvpMdContext context(::EVP_MD_CTX_new());
  std::size_t length = 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(message.data());
  // With a null output buffer, the last call only reports the largest possible signature size, 72
  // bytes for P-256 in DER.
  if (!context ||
      ::EVP_DigestSignInit(context.Get(), nullptr, ::EVP_sha256(), nullptr, state_->key.Get()) != 1 ||
      ::EVP_DigestSign(context.Get(), nullptr, &length, bytes, message.size()) != 1) {
    error = OpenSslError("cannot sign");
    return std::nullopt;
  }
  std::string signature(length, '\0');
  if (::EVP_DigestSign(context.Get(), reinterpret_cast<unsigned char*>(signature.data()), &length, bytes,
                       message.size()) != 1) {
    error = OpenSslError("cannot sign");
    return std::nullopt;
  }
  // DER drops leading zero bytes of r and s, so the real signature may be shorter, for example 70
  // bytes in a 72-byte buffer; the unused tail must go.
  signature.resize(length);
  return signature;
}

}  // namespace vx::publish
