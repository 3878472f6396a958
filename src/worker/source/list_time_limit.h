#pragma once
// A hard end for the requests of the signed list: while one of these lives,
// every request of `http` ends by `limit` from its making, however slowly
// the server keeps sending (net/request_limits.h, RequestLimits::End). The
// client's own limits come back when it goes.
#include <algorithm>
#include <chrono>

#include "net/http_client.h"

namespace vx {

class ListTimeLimit {
 public:
  ListTimeLimit(net::HttpClient& http, std::chrono::seconds limit) : http_(http), saved_(http.Limits()) {
    net::RequestLimits limits = saved_;
    limits.End = std::min(saved_.End, std::chrono::steady_clock::now() + limit);
    http_.SetLimits(limits);
  }
  ~ListTimeLimit() { http_.SetLimits(saved_); }
  ListTimeLimit(const ListTimeLimit&) = delete;
  ListTimeLimit& operator=(const ListTimeLimit&) = delete;

 private:
  net::HttpClient& http_;
  net::RequestLimits saved_;
};

}  // namespace vx
