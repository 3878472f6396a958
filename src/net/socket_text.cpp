/*
 * Holds the platform-neutral part of connecting: it resolves a host, tries its addresses in order
 * until one accepts, and builds the status texts both socket back ends share. WaitEnd merges a
 * wait's own time-out with the request's deadline. When no address accepts, the caller gets the
 * last attempt's failure, unless a cancel or the deadline ended the loop.
 */
#include "net/socket.h"

#include <algorithm>

#include "net/resolver.h"

namespace vx::net {

std::unique_ptr<Connection> Connect(const std::string& host, int port, std::chrono::milliseconds timeout,
                                    SocketStatus& status, const std::atomic<bool>* cancel,
                                    std::chrono::steady_clock::time_point deadline) {
  // A resolver that never answers must not outlast the connect time-out
  // either, when no request clock is given.
  const std::vector<SocketAddress> addresses =
      Resolve(host, port, WaitEnd(timeout, deadline), cancel, status);
  if (addresses.empty()) return nullptr;
  status = {HttpError::Connect, SocketErrorText(10061, "No address to connect to")};
  for (const SocketAddress& address : addresses) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      status = DeadlineStatus("connect");
      break;
    }
    // Rounded up, so 0.4 ms left becomes a 1 ms wait and not an empty one.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
    // With a 10 s time-out and 3 s left, the attempt gets 3000 ms and its time-out counts as the
    // deadline's.
    const bool cutByDeadline = deadline != std::chrono::steady_clock::time_point::max() && left < timeout;
    if (std::unique_ptr<Connection> connection =
            ConnectTo(address, cutByDeadline ? left : timeout, status, cancel)) {
      // ConnectTo knows no deadline, so the connection gets it here, before its first send or
      // receive.
      connection->SetDeadline(deadline);
      status = {};
      return connection;
    }
    if (status.Error == HttpError::Cancelled) break;
    if (cutByDeadline && status.Error == HttpError::Timeout) {
      status = DeadlineStatus("connect");
      break;
    }
  }
  return nullptr;
}

// Shares 10060 with an ordinary time-out; the final `true` sets ByDeadline, which tells them
// apart.
SocketStatus DeadlineStatus(const std::string& during) {
  return {HttpError::Timeout, SocketErrorText(10060, std::string("Request deadline passed (") + during + ")"),
          true};
}

// With a 30 s time-out, a deadline 5 s off is returned unchanged, and one 60 s off gives now plus
// 30 s. Callers compare the result with their deadline to name the cause.
std::chrono::steady_clock::time_point WaitEnd(std::chrono::milliseconds timeout,
                                              std::chrono::steady_clock::time_point deadline) {
  const auto now = std::chrono::steady_clock::now();
  // Far-off deadlines (max()) must not overflow the sum.
  if (deadline - now <= timeout) return deadline;
  return now + timeout;
}

SocketStatus CancelledStatus(const char* during) {
  return {HttpError::Cancelled, std::string("Request cancelled by the user (") + during + ")"};
}

std::string SocketErrorText(int code, const std::string& description) {
  return "Socket Error # " + std::to_string(code) + "\n" + description;
}

}  // namespace vx::net
