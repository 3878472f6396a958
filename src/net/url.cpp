#include "net/url.h"

#include <algorithm>

#include "sys/text_rules.h"

namespace vx::net {
namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && LowerCase(text.substr(0, prefix.size())) == prefix;
}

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

ParsedUrl ParseUrl(std::string_view url) {
  ParsedUrl out;
  // Sent as written, a CR or LF would end the request line early and let the
  // rest of the URL pose as headers.
  if (HasControlByte(url)) {
    out.Error = "Unsupported URL (it contains a control character)";
    return out;
  }
  const auto schemeEnd = url.find("://");
  if (schemeEnd == std::string_view::npos) {
    out.Error = "Unsupported URL (no http:// scheme): " + std::string(url);
    return out;
  }
  out.Tls = StartsWithNoCase(url, "https://");
  if (!out.Tls && !StartsWithNoCase(url, "http://")) {
    out.Error = "Unsupported URL scheme \"" + LowerCase(url.substr(0, schemeEnd)) + "\": " + std::string(url);
    return out;
  }
  if (out.Tls) out.Port = 443;
  std::string_view rest = url.substr(schemeEnd + 3);
  const auto pathStart = rest.find_first_of("/\\?#");
  std::string_view authority = rest.substr(0, pathStart);
  std::string_view target = pathStart == std::string_view::npos ? std::string_view() : rest.substr(pathStart);
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);

  std::string_view host = authority;
  std::string_view port;
  if (!authority.empty() && authority.front() == '[') {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) {
      out.Error = "Malformed URL host: " + std::string(url);
      return out;
    }
    host = authority.substr(1, close - 1);
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') {
        out.Error = "Malformed URL host: " + std::string(url);
        return out;
      }
      port = after.substr(1);
    }
  } else if (const auto colon = authority.rfind(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  if (host.empty()) {
    out.Error = "URL names no host: " + std::string(url);
    return out;
  }
  if (!port.empty()) {
    int value = 0;
    for (char c : port) {
      if (c < '0' || c > '9' || value > 65535) {
        out.Error = "Malformed URL port: " + std::string(url);
        return out;
      }
      value = value * 10 + (c - '0');
    }
    if (value <= 0 || value > 65535) {
      out.Error = "Malformed URL port: " + std::string(url);
      return out;
    }
    out.Port = value;
  }
  out.Host = std::string(host);
  // The fragment never goes to the server.
  if (const auto hash = target.find('#'); hash != std::string_view::npos) target = target.substr(0, hash);
  out.Target = ForwardSlashes(std::string(target));
  if (out.Target.empty() || out.Target.front() != '/') out.Target.insert(out.Target.begin(), '/');
  out.Ok = true;
  return out;
}

std::string EncodePathBytes(std::string_view raw) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(raw.size());
  for (char ch : raw) {
    const auto c = static_cast<unsigned char>(ch);
    if (Unreserved(c) || SubDelim(c) || c == '/' || c == ':' || c == '@') {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

std::string MakeFileUrl(const std::string& baseUrl, const std::string& fileName) {
  return baseUrl + EncodePathBytes(ForwardSlashes(LowerCase(fileName)));
}

}  // namespace vx::net
