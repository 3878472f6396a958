#pragma once
// A reply body kept in memory, refused past a cap so a hostile server cannot
// fill the memory: the write that would pass the cap fails, which ends the
// transfer as the sink's failure, and nothing of it is kept. A reply that
// announces more than the cap is refused before its body is read.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "net/http_result.h"

namespace vx::net {

class MemorySink final : public BodySink {
 public:
  explicit MemorySink(std::size_t cap = std::numeric_limits<std::size_t>::max()) : cap_(cap) {}
  bool Write(const char* data, std::size_t size) override {
    if (size > cap_ - bytes_.size()) return false;
    bytes_.append(data, size);
    return true;
  }
  std::optional<std::int64_t> MostBytes() const override {
    if (cap_ >= static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(cap_);
  }
  const std::string& Bytes() const { return bytes_; }
  std::string Take() { return std::move(bytes_); }

 private:
  std::size_t cap_;
  std::string bytes_;
};

}  // namespace vx::net
