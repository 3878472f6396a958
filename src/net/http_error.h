#pragma once
#include <string>

namespace vx::net {

enum class HttpError {
  None,
  Unsupported,   // not an http:// or https:// URL, no host, or https without TLS in this build
  HostNotFound,  // name resolution failed (socket error 11001 on Windows)
  Connect,       // refused or unreachable
  Timeout,       // connect or read time-out
  Reset,         // connection dropped
  Status,        // status outside 2xx
  Redirect,      // 3xx or a non-empty Location
  Protocol,      // malformed or oversized reply, truncated body, broken chunk
  Io,            // other socket failure
  Sink,          // the body's receiver refused a piece (e.g. disk full)
  // TLS: the connection was refused for the reason named; never retried
  // over plain http.
  Tls,                   // handshake failed (no common protocol, broken record, alert)
  CertificateUntrusted,  // chain does not reach a trusted root (self-signed, unknown issuer, bad signature)
  CertificateName,       // certificate does not name the server
  CertificateExpired,    // certificate (or one of its issuers) outside its validity period
  CertificateRevoked,    // revoked by its issuer
  CertificateRevocationUnknown,  // revocation could not be checked, and the settings require it
  Proxy,  // the proxy refused (non-2xx to CONNECT, 407 authentication) or its setting is unusable
  // The run's cancel flag ended a wait: the connection is closed, and the
  // request says nothing about the server.
  Cancelled,
};

std::string to_string(HttpError error);

// An https server whose certificate fails the checks, or a proxy that will
// not carry the request, refuses every request to that server alike.
bool RefusesEveryRequest(HttpError error);

}  // namespace vx::net
