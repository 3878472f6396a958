#pragma once
// The publisher's ECDSA P-256 key: made, read from its PEM file, and used to
// sign the manifest. OpenSSL's libcrypto on the host, CNG on Windows.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "trust/p256_der.h"

namespace vx::publish {

class SigningKey {
 public:
  // A fresh key from the system's random source.
  static std::optional<SigningKey> Generate(std::string& error);
  // A PKCS#8 or SEC1 PEM file's text; must be an unencrypted P-256 key.
  static std::optional<SigningKey> FromPem(std::string_view pem, std::string& error);

  SigningKey(SigningKey&&) noexcept;
  SigningKey& operator=(SigningKey&&) noexcept;
  ~SigningKey();

  // PKCS#8 PEM, as `openssl genpkey` writes it.
  std::string Pem() const;
  const P256PublicKey& Public() const;
  // The DER ECDSA-SHA256 signature over `message`, as `openssl dgst -sha256
  // -sign` writes it; nullopt (and `error`) when the library fails.
  std::optional<std::string> Sign(std::string_view message, std::string& error) const;

 private:
  struct State;
  explicit SigningKey(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace vx::publish
