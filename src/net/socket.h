#pragma once
// One client TCP connection with time-outs, over Winsock or BSD sockets.
// Failures come back as a kind and a text in the style "Socket Error # N"
// with the Winsock error number (also on the host, so texts read the same).
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "net/http_error.h"
#include "net/socket_addresses.h"

namespace vx::net {

struct SocketStatus {
  HttpError Error = HttpError::None;
  std::string Text;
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
};

// Resolves the host (HostNotFound when the name is unknown) and connects to
// the first address that accepts within `timeout` per address.
std::unique_ptr<Connection> Connect(const std::string& host, int port, std::chrono::milliseconds timeout,
                                    SocketStatus& status);

// The platform's two primitives under Connect. Resolve returns no address
// and sets `status` on failure; ConnectTo returns null and sets `status`.
std::vector<SocketAddress> ResolveHost(const std::string& host, int port, SocketStatus& status);
std::unique_ptr<Connection> ConnectTo(const SocketAddress& address, std::chrono::milliseconds timeout,
                                      SocketStatus& status);

// "Socket Error # N\n<description>", as the product has always shown them.
std::string SocketErrorText(int code, const std::string& description);

}  // namespace vx::net
