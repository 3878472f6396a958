#pragma once
// Splitting the http:// and https:// URLs the client is given, and building
// the URL of a target file below the server folder.
#include <string>
#include <string_view>

#include "sys/result.h"

namespace vx::net {

struct ParsedUrl {
  bool Tls = false;    // https
  std::string Host;    // as written (an IPv6 literal keeps no brackets)
  int Port = 80;       // 443 for https unless given
  std::string Target;  // path and query as written, "/" when empty
  // The Host header value: host, plus ":port" unless the scheme's default.
  std::string HostHeader() const;
  // "host:port" with the port always written, as a CONNECT request names it.
  std::string Authority() const;
  // The absolute form a proxy is sent: "http://" + HostHeader() + Target.
  std::string AbsoluteTarget() const;
};

// Why a URL cannot be used; the detail names the URL.
enum class UrlError {
  ControlByte,        // a byte below 0x20, or 0x7F
  NoScheme,           // no "://"
  UnsupportedScheme,  // neither http nor https
  MalformedHost,      // an unclosed "[", or bytes after "]" that are no port
  NoHost,
  MalformedPort,  // not 1..65535 in decimal digits
};
std::string to_string(UrlError error);

// http and https are accepted; every other scheme fails with a text that
// names it. The target is sent as written, apart from "\" -> "/". A URL with
// a control byte (below 0x20, or 0x7F) is refused.
Result<ParsedUrl, UrlError> ParseUrl(std::string_view url);

// True when `text` holds a byte below 0x20 or 0x7F (CR, LF, NUL, tab, ...).
bool HasControlByte(std::string_view text);

// Percent-encodes every byte that may not stand raw in a request path:
// all but the unreserved and sub-delim characters, ":", "@" and "/".
// Bytes 0x80 and above are encoded too.
std::string EncodePathBytes(std::string_view raw);

// baseUrl as written, then the file name in the byte-wise lower case with
// every "\" as "/", percent-encoded by EncodePathBytes.
std::string MakeFileUrl(const std::string& baseUrl, const std::string& fileName);

}  // namespace vx::net
