/*
 * Implements the streaming hash on CNG. The constructor asks the shared provider how much memory a
 * hash object needs, allocates it and creates the hash in it; Update feeds that hash and Finish
 * closes it. A failure on the way is remembered in the state and comes out as nullopt from Finish.
 */
#include <vector>

#include "trust/bcrypt_api_win.h"
#include "trust/crypto_handles_win.h"
#include "trust/sha256.h"

namespace vx {

struct Sha256::State {
  // Windows 7 wants the caller to own the hash object's memory; declared
  // before the handle so the handle is destroyed first.
  std::vector<UCHAR> object;
  ScopedBcryptHash hash;
  bool failed = false;
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
  const BcryptApi* api = Bcrypt();
  const BCRYPT_ALG_HANDLE provider = SharedSha256Provider();
  DWORD objectSize = 0;
  ULONG written = 0;
  if (api == nullptr || provider == nullptr ||
      api->GetProperty(provider, BCRYPT_OBJECT_LENGTH, reinterpret_cast<PUCHAR>(&objectSize),
                       sizeof objectSize, &written, 0) != 0) {
    state_->failed = true;
    return;
  }
  // CNG works inside this buffer while the hash lives, so it must not be resized after CreateHash.
  // Moving a Sha256 moves only the pointer to State, and the buffer stays in place.
  state_->object.resize(objectSize);
  BCRYPT_HASH_HANDLE handle = nullptr;
  if (api->CreateHash(provider, &handle, state_->object.data(), objectSize, nullptr, 0, 0) != 0) {
    state_->failed = true;
    return;
  }
  state_->hash.Reset(handle);
}

Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&& other) noexcept = default;
Sha256& Sha256::operator=(Sha256&& other) noexcept = default;

void Sha256::Update(const void* data, std::size_t size) {
  if (!state_ || state_->failed || !state_->hash) return;
  auto* bytes = static_cast<PUCHAR>(const_cast<void*>(data));
  // BCryptHashData takes a ULONG count: feed larger pieces in parts.
  constexpr std::size_t kMaxPiece = 1u << 30;
  // 2.5 GiB goes in as pieces of 1, 1 and 0.5 GiB; a size of zero makes no call.
  while (size > 0) {
    const std::size_t piece = size < kMaxPiece ? size : kMaxPiece;
    if (Bcrypt()->HashData(state_->hash.Get(), bytes, static_cast<ULONG>(piece), 0) != 0) {
      state_->failed = true;
      return;
    }
    bytes += piece;
    size -= piece;
  }
}

std::optional<Sha256Digest> Sha256::Finish() {
  if (!state_ || state_->failed || !state_->hash) return std::nullopt;
  Sha256Digest digest{};
  const bool ok = Bcrypt()->FinishHash(state_->hash.Get(), digest.data(), digest.size(), 0) == 0;
  // Destroys the hash now, while its buffer still exists.
  state_->hash.Reset();
  state_->failed = true;  // a hash is finished once
  if (!ok) return std::nullopt;
  return digest;
}

}  // namespace vx
