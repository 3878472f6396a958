#include "net/socket.h"

namespace vx::net {

std::unique_ptr<Connection> Connect(const std::string& host, int port, std::chrono::milliseconds timeout,
                                    SocketStatus& status) {
  const std::vector<SocketAddress> addresses = ResolveHost(host, port, status);
  if (addresses.empty()) return nullptr;
  status = {HttpError::Connect, SocketErrorText(10061, "No address to connect to")};
  for (const SocketAddress& address : addresses) {
    if (std::unique_ptr<Connection> connection = ConnectTo(address, timeout, status)) {
      status = {};
      return connection;
    }
  }
  return nullptr;
}

std::string SocketErrorText(int code, const std::string& description) {
  return "Socket Error # " + std::to_string(code) + "\n" + description;
}

}  // namespace vx::net
