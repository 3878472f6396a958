#pragma once
// Owns one OS handle and releases it exactly once: ScopedHandle<Traits>,
// where Traits says what the handle's "none" value is and how to release
// it. The traits of each handle kind live beside the platform code that
// opens it (sys/scoped_handles_win.h, sys/scoped_handles_posix.h, and the
// TLS and cryptography ones in net/ and trust/), so this header needs no
// system header and portable code may hold a ScopedHandle of any kind.
#include <utility>

namespace vx {

template <typename Traits>
class ScopedHandle {
 public:
  using Value = typename Traits::Value;

  ScopedHandle() = default;
  explicit ScopedHandle(Value value) : value_(value) {}
  ~ScopedHandle() { Reset(); }
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;
  ScopedHandle(ScopedHandle&& other) noexcept : value_(other.Release()) {}
  ScopedHandle& operator=(ScopedHandle&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }

  Value Get() const { return value_; }
  bool Valid() const { return value_ != Traits::None(); }
  explicit operator bool() const { return Valid(); }

  Value Release() { return std::exchange(value_, Traits::None()); }
  void Reset(Value value = Traits::None()) {
    if (Valid()) Traits::Close(value_);
    value_ = value;
  }

 private:
  Value value_ = Traits::None();
};

}  // namespace vx
