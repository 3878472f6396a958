#pragma once
// SHA-256 through the system's crypto library: CNG (bcrypt.dll) on Windows,
// OpenSSL's libcrypto on the host. Bodies are hashed piece by piece as they
// stream in, so no file is held in memory for its digest.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vx {

using Sha256Digest = std::array<std::uint8_t, 32>;

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(Sha256&& other) noexcept;
  Sha256& operator=(Sha256&& other) noexcept;
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void Update(const void* data, std::size_t size);
  void Update(std::string_view bytes) { Update(bytes.data(), bytes.size()); }
  // The digest of everything given so far, and the end of this hash. nullopt
  // when the system could not hash (no provider, a failed call at any point,
  // or Finish called twice): the bytes must then count as unverified.
  std::optional<Sha256Digest> Finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

std::optional<Sha256Digest> Sha256Of(std::string_view bytes);

// 64 lower-case hex digits, as sha256sum prints them.
std::string DigestHex(const Sha256Digest& digest);

}  // namespace vx
