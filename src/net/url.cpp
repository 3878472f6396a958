/*
 * Splits a URL into scheme, host, port and target, rebuilds from these the forms a request needs,
 * and encodes file names for a URL path. ParseUrl works from left to right on views of the
 * caller's text, and each check returns its own UrlError at once. IPv6 hosts are stored without
 * brackets, so HostHeader and Authority put them back. File names are encoded here, whereas
 * ParseUrl leaves the target's escapes as they are.
 */
#include "net/url.h"

#include <algorithm>

#include "sys/number_text.h"
#include "sys/text_rules.h"

namespace vx::net {
namespace {

bool Unreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

bool SubDelim(unsigned char c) {
  switch (c) {
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case ';':
    case '=':
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string ParsedUrl::HostHeader() const {
  // A colon in Host marks an IPv6 literal, whose brackets keep its colons apart from the port's:
  // "::1" on port 8080 becomes "[::1]:8080".
  std::string host = Host.find(':') != std::string::npos ? "[" + Host + "]" : Host;
  if (Port != (Tls ? 443 : 80)) host += ":" + std::to_string(Port);
  return host;
}

std::string ParsedUrl::Authority() const {
  return (Host.find(':') != std::string::npos ? "[" + Host + "]" : Host) + ":" + std::to_string(Port);
}

std::string ParsedUrl::AbsoluteTarget() const {
  return (Tls ? "https://" : "http://") + HostHeader() + Target;
}

bool HasControlByte(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return c < 0x20 || c == 0x7F;
  });
}

std::string to_string(UrlError error) {
  switch (error) {
    case UrlError::ControlByte:
      return "control byte";
    case UrlError::NoScheme:
      return "no scheme";
    case UrlError::UnsupportedScheme:
      return "unsupported scheme";
    case UrlError::MalformedHost:
      return "malformed host";
    case UrlError::NoHost:
      return "no host";
    case UrlError::MalformedPort:
      return "malformed port";
  }
  return "unknown";
}

Result<ParsedUrl, UrlError> ParseUrl(std::string_view url) {
  // Sent as written, a CR or LF would end the request line early and let the
  // rest of the URL pose as headers.
  if (HasControlByte(url))
    return Fail(UrlError::ControlByte, "Unsupported URL (it contains a control character)");
  const auto schemeEnd = url.find("://");
  if (schemeEnd == std::string_view::npos)
    return Fail(UrlError::NoScheme, "Unsupported URL (no http:// scheme): " + std::string(url));
  ParsedUrl out;
  out.Tls = StartsWithIgnoringCase(url, "https://");
  if (!out.Tls && !StartsWithIgnoringCase(url, "http://")) {
    return Fail(
        UrlError::UnsupportedScheme,
        "Unsupported URL scheme \"" + LowerCase(url.substr(0, schemeEnd)) + "\": " + std::string(url));
  }
  if (out.Tls) out.Port = 443;
  // The prefix check has passed, so schemeEnd is 4 or 5 and the three bytes skipped are "://".
  std::string_view rest = url.substr(schemeEnd + 3);
  // A backslash ends the authority too, since the target turns it into "/" below.
  const auto pathStart = rest.find_first_of("/\\?#");
  std::string_view authority = rest.substr(0, pathStart);
  std::string_view target = pathStart == std::string_view::npos ? std::string_view() : rest.substr(pathStart);
  // Credentials are dropped. Taking the last "@" keeps one inside a password out of the host:
  // "u:p@q@host" leaves "host".
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);

  std::string_view host = authority;
  std::string_view port;
  if (!authority.empty() && authority.front() == '[') {
    const auto close = authority.find(']');
    if (close == std::string_view::npos)
      return Fail(UrlError::MalformedHost, "Malformed URL host: " + std::string(url));
    // For "[::1]:8080", close is 4: the host is "::1" and what follows is ":8080".
    host = authority.substr(1, close - 1);
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':')
        return Fail(UrlError::MalformedHost, "Malformed URL host: " + std::string(url));
      port = after.substr(1);
    }
  } else if (const auto colon = authority.rfind(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  if (host.empty()) return Fail(UrlError::NoHost, "URL names no host: " + std::string(url));
  // An empty port, as in "host:", keeps the scheme's default.
  if (!port.empty()) {
    const std::optional<std::uint64_t> value = ParseDecimal(port, 65535);
    if (!value || *value == 0)
      return Fail(UrlError::MalformedPort, "Malformed URL port: " + std::string(url));
    out.Port = static_cast<int>(*value);
  }
  out.Host = std::string(host);
  // The fragment never goes to the server.
  if (const auto hash = target.find('#'); hash != std::string_view::npos) target = target.substr(0, hash);
  out.Target = ForwardSlashes(std::string(target));
  // A URL ending in "host?q=1" has the target "?q=1", which becomes "/?q=1".
  if (out.Target.empty() || out.Target.front() != '/') out.Target.insert(out.Target.begin(), '/');
  return out;
}

std::string EncodePathBytes(std::string_view raw) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(raw.size());
  for (char ch : raw) {
    const auto c = static_cast<unsigned char>(ch);
    // A "%" is not in the set, so raw must be unencoded: "a%20" would become "a%2520".
    if (Unreserved(c) || SubDelim(c) || c == '/' || c == ':' || c == '@') {
      out += ch;
    } else {
      // 0xE9 gives "%E9": the high four bits pick the first digit, the low four the second.
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

std::string MakeFileUrl(const std::string& baseUrl, const std::string& fileName) {
  // Lower case comes before encoding, which keeps the escapes' hex digits in capitals.
  return baseUrl + EncodePathBytes(ForwardSlashes(LowerCase(fileName)));
}

}  // namespace vx::net
