#pragma once
// One client TCP connection with time-outs, over Winsock or BSD sockets.
// Failures come back as a kind and a text in the style "Socket Error # N"
// with the Winsock error number (also on the host, so texts read the same).
// A connection may watch a cancel flag set by another thread: every wait
// (resolve, connect, send, receive) ends with Cancelled within kCancelSlice
// of its setting, so a user's cancel never waits for a time-out.
// A connection also keeps the clock of the request it carries: a deadline
// that ends every wait from then on, whatever the wait's own time-out (the
// silence bound), so the rounds of a TLS handshake or of a proxy's CONNECT
// answer cannot stretch a request past its end one slow byte at a time.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "net/http_error.h"
#include "net/socket_addresses.h"

namespace vx::net {

// The longest a wait goes without looking at the cancel flag.
constexpr std::chrono::milliseconds kCancelSlice{100};

struct SocketStatus {
  HttpError Error = HttpError::None;
  std::string Text;
  bool ByDeadline = false;  // a Timeout the request's deadline ended, not the silence bound
  bool Ok() const { return Error == HttpError::None; }
};

class Connection {
 public:
  virtual ~Connection() = default;
  // Sends everything or fails (Timeout when nothing moves for `timeout`).
  virtual SocketStatus Send(const char* data, std::size_t size, std::chrono::milliseconds timeout) = 0;
  // Waits up to `timeout` for bytes; `received` = 0 means the peer closed.
  virtual SocketStatus Receive(char* buffer, std::size_t size, std::size_t& received,
                               std::chrono::milliseconds timeout) = 0;
  // The flag the waits look at from now on; null watches none.
  virtual void WatchCancel(const std::atomic<bool>* cancel) = 0;
  // The time every wait from now on ends by (Timeout, "Request deadline
  // passed"); time_point::max() sets none.
  virtual void SetDeadline(std::chrono::steady_clock::time_point deadline) = 0;
};

// The failure of a wait ended by the request's deadline.
SocketStatus DeadlineStatus(const std::string& during);

// The end of a wait of up to `timeout` from now under `deadline`.
std::chrono::steady_clock::time_point WaitEnd(std::chrono::milliseconds timeout,
                                              std::chrono::steady_clock::time_point deadline);

// The failure of a wait ended by the cancel flag.
SocketStatus CancelledStatus(const char* during);

// Resolves the host (HostNotFound when the name is unknown; see
// net/resolver.h, which `deadline` and `cancel` bound too) and connects to
// the first address that accepts within `timeout` per address and by
// `deadline`. The connection watches `cancel` from its first wait on and
// keeps `deadline` as its own.
std::unique_ptr<Connection> Connect(
    const std::string& host, int port, std::chrono::milliseconds timeout, SocketStatus& status,
    const std::atomic<bool>* cancel = nullptr,
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max());

// The platform's two primitives under Connect. Resolve returns no address
// and sets `status` on failure (it may block as long as the system's
// resolver does); ConnectTo returns null and sets `status`.
std::vector<SocketAddress> ResolveHost(const std::string& host, int port, SocketStatus& status);
std::unique_ptr<Connection> ConnectTo(const SocketAddress& address, std::chrono::milliseconds timeout,
                                      SocketStatus& status, const std::atomic<bool>* cancel = nullptr);

// "Socket Error # N\n<description>", as the product has always shown them.
std::string SocketErrorText(int code, const std::string& description);

}  // namespace vx::net
