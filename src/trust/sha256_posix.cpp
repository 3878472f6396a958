/*
 * Implements the streaming hash on OpenSSL's EVP calls. A failure at any step sets a flag in the
 * state; later updates then do nothing and Finish returns nullopt, so a caller needs to check only
 * there.
 */
#include "trust/crypto_handles_posix.h"
#include "trust/sha256.h"

namespace vx {

struct Sha256::State {
  ScopedEvpMdContext context;
  bool failed = false;
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
  state_->context.Reset(::EVP_MD_CTX_new());
  if (!state_->context || ::EVP_DigestInit_ex(state_->context.Get(), ::EVP_sha256(), nullptr) != 1) {
    state_->failed = true;
  }
}

// Defaulted here because unique_ptr can delete State only where the type is complete.
Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&& other) noexcept = default;
Sha256& Sha256::operator=(Sha256&& other) noexcept = default;

void Sha256::Update(const void* data, std::size_t size) {
  // state_ is null once the object has been moved from.
  if (!state_ || state_->failed || size == 0) return;
  if (::EVP_DigestUpdate(state_->context.Get(), data, size) != 1) state_->failed = true;
}

std::optional<Sha256Digest> Sha256::Finish() {
  if (!state_ || state_->failed) return std::nullopt;
  Sha256Digest digest{};
  unsigned int length = 0;
  const bool ok =
      ::EVP_DigestFinal_ex(state_->context.Get(), digest.data(), &length) == 1 && length == digest.size();
  state_->failed = true;  // a hash is finished once
  if (!ok) return std::nullopt;
  return digest;
}

}  // namespace vx
