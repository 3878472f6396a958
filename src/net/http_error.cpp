/*
 * Gives each failure kind a short English wording and separates the kinds that doom a whole server
 * from those that concern a single request, using two switches over one enum that share no state.
 */
#include "net/http_error.h"

namespace vx::net {

std::string to_string(HttpError error) {
  switch (error) {
    case HttpError::None:
      return "none";
    case HttpError::Unsupported:
      return "unsupported URL";
    case HttpError::HostNotFound:
      return "host not found";
    case HttpError::Connect:
      return "connection failed";
    case HttpError::Timeout:
      return "timed out";
    case HttpError::Reset:
      return "connection dropped";
    case HttpError::Status:
      return "error status";
    case HttpError::Redirect:
      return "redirection";
    case HttpError::Protocol:
      return "malformed reply";
    case HttpError::Io:
      return "socket failure";
    case HttpError::Sink:
      return "body not accepted";
    case HttpError::Tls:
      return "TLS handshake failed";
    case HttpError::CertificateUntrusted:
      return "certificate not trusted";
    case HttpError::CertificateName:
      return "certificate name mismatch";
    case HttpError::CertificateExpired:
      return "certificate expired";
    case HttpError::CertificateRevoked:
      return "certificate revoked";
    case HttpError::CertificateRevocationUnknown:
      return "certificate revocation unknown";
    case HttpError::Proxy:
      return "proxy refused";
    case HttpError::Cancelled:
      return "cancelled";
  }
  // Reached only by a value outside the enumerators. The switch has no default, so a compiler that
  // warns about unhandled enumerators can point out one added without a wording.
  return "unknown";
}

bool RefusesEveryRequest(HttpError error) {
  switch (error) {
    case HttpError::Tls:
    case HttpError::CertificateUntrusted:
    case HttpError::CertificateName:
    case HttpError::CertificateExpired:
    case HttpError::CertificateRevoked:
    case HttpError::CertificateRevocationUnknown:
    case HttpError::Proxy:
      return true;
    // Time-outs, dropped connections and error statuses land here, as another request may fare
    // better. A new enumerator also ends up here without notice, so one that dooms each request
    // must be listed above.
    default:
      return false;
  }
}

}  // namespace vx::net
