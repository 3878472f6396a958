#include "net/tls_connection.h"

namespace vx::net {

// The host build carries no TLS library: https stays a clear failure there.
bool TlsAvailable() { return false; }

std::unique_ptr<Connection> StartTls(std::unique_ptr<Connection> inner, const std::string& serverName,
                                     const TrustedRoots& extraRoots, RevocationCheck revocation,
                                     std::chrono::milliseconds timeout, SocketStatus& status) {
  status = {HttpError::Unsupported, "https is not supported in this build (no TLS): " + serverName};
  return nullptr;
}

}  // namespace vx::net
