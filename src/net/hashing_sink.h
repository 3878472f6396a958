#pragma once
// A body counted and hashed as served while it passes on to the next sink
// unchanged, so a transfer is checked against a known size and digest
// without holding it. The hash is any type with Update(data, size) and
// Finish() (the layer above owns the digest itself). Bytes that are already
// in place, such as a kept part of an earlier transfer, are added with
// Count(), which hashes them without passing them on.
#include <cstddef>
#include <cstdint>

#include "net/http_result.h"

namespace vx::net {

template <class Hash>
class HashingSink final : public BodySink {
 public:
  explicit HashingSink(BodySink& next) : next_(next) {}
  bool Write(const char* data, std::size_t size) override {
    return Count(data, size) && next_.Write(data, size);
  }
  bool Count(const char* data, std::size_t size) {
    hash_.Update(data, size);
    count_ += static_cast<std::int64_t>(size);
    return true;
  }
  // Forgets every byte so far: the body starts over.
  void Restart() {
    hash_ = Hash();
    count_ = 0;
  }
  std::int64_t Bytes() const { return count_; }
  // The digest of the bytes so far; once.
  auto Finish() { return hash_.Finish(); }

 private:
  BodySink& next_;
  Hash hash_;
  std::int64_t count_ = 0;
};

}  // namespace vx::net
