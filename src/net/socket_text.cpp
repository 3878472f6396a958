#include "net/socket.h"

namespace vx::net {

std::string SocketErrorText(int code, const std::string& description) {
  return "Socket Error # " + std::to_string(code) + "\n" + description;
}

}  // namespace vx::net
