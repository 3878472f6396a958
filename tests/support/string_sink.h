#pragma once
// A reply body kept in memory, for tests that look at the bytes received.
#include <cstddef>
#include <string>

#include "net/http_client.h"

namespace vx::test {

struct StringSink : net::BodySink {
  std::string data;
  bool Write(const char* d, std::size_t n) override {
    data.append(d, n);
    return true;
  }
};

}  // namespace vx::test
