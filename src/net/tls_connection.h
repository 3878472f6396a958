#pragma once
// TLS over another connection: a socket to the server, or a tunnel through a
// proxy. Windows builds use the system's TLS (Schannel): TLS 1.2, and 1.3
// where the system offers it, with the server name sent (SNI). The
// certificate is checked by this program, never by the TLS layer alone (see
// server_certificate_win.h): a failure is a refused connection with a
// precise kind, never an "accept anyway" and never a retry over plain http.
//
// The returned connection streams: each Receive hands over whatever
// decrypted bytes are ready (up to the caller's buffer), reading the inner
// connection only when none are. Its memory is fixed (about 2 MiB at most,
// whatever the body size). The peer's close_notify reads as an orderly close
// (0 bytes); the inner connection closing without one is an error (Reset),
// so a cut-off reply is never taken for a complete one. Destroying the
// connection sends close_notify where the system can.
#include <chrono>
#include <memory>
#include <string>

#include "net/network_options.h"
#include "net/socket.h"
#include "net/trusted_roots.h"

namespace vx::net {

// False in builds without a TLS implementation (the native host build).
bool TlsAvailable();

// Runs the handshake over `inner` for `serverName` (also the name the
// certificate must carry) and checks the certificate with `revocation` for
// an unknown revocation status, each read waiting up to `timeout`. Kinds: Tls (handshake), Certificate* (the
// check), Timeout, Reset and Io (the inner connection), Unsupported (no TLS in this build).
std::unique_ptr<Connection> StartTls(std::unique_ptr<Connection> inner, const std::string& serverName,
                                     const TrustedRoots& extraRoots, RevocationCheck revocation,
                                     std::chrono::milliseconds timeout, SocketStatus& status);

}  // namespace vx::net
