#include "net/socket.h"

namespace vx::net {

std::unique_ptr<Connection> Connect(const std::string& host, int port, std::chrono::milliseconds timeout,
                                    SocketStatus& status, const std::atomic<bool>* cancel) {
  const std::vector<SocketAddress> addresses = ResolveHost(host, port, status);
  if (addresses.empty()) return nullptr;
  status = {HttpError::Connect, SocketErrorText(10061, "No address to connect to")};
  for (const SocketAddress& address : addresses) {
    if (std::unique_ptr<Connection> connection = ConnectTo(address, timeout, status, cancel)) {
      status = {};
      return connection;
    }
    if (status.Error == HttpError::Cancelled) break;
  }
  return nullptr;
}

SocketStatus CancelledStatus(const char* during) {
  return {HttpError::Cancelled, std::string("Request cancelled by the user (") + during + ")"};
}

std::string SocketErrorText(int code, const std::string& description) {
  return "Socket Error # " + std::to_string(code) + "\n" + description;
}

}  // namespace vx::net
