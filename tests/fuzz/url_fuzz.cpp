// URLs on any text: no crash, and nothing accepted can break out of the
// request line or the Host header it is written into.
//   The input is "base URL", a NUL byte, then a file name (both optional).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "net/url.h"

namespace {

void CheckParsed(const vx::Result<vx::net::ParsedUrl, vx::net::UrlError>& parsed) {
  if (!parsed.Ok()) {
    if (parsed.Detail().empty()) std::abort();
    return;
  }
  const vx::net::ParsedUrl& u = parsed.Value();
  if (u.Host.empty() || u.Port < 1 || u.Port > 65535) std::abort();
  if (u.Target.empty() || u.Target.front() != '/') std::abort();
  if (vx::net::HasControlByte(u.Target) || vx::net::HasControlByte(u.HostHeader())) std::abort();
  if (u.Target.find('#') != std::string::npos) std::abort();  // fragments stay with the client
}

bool EncodedByteIsAllowed(char c) {
  const auto b = static_cast<unsigned char>(c);
  if (b < 0x21 || b > 0x7E) return false;
  return std::string_view("\"<>\\^`{|}[]# ").find(c) == std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto nul = input.find('\0');
  const std::string base(input.substr(0, nul));
  const std::string name(nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1));

  CheckParsed(vx::net::ParseUrl(input));
  CheckParsed(vx::net::ParseUrl(base));
  const std::string encoded = vx::net::EncodePathBytes(name);
  for (char c : encoded) {
    if (!EncodedByteIsAllowed(c)) std::abort();
  }
  const auto file = vx::net::ParseUrl(vx::net::MakeFileUrl(base, name));
  CheckParsed(file);
  // A usable server folder (the program always ends it with "/") stays
  // usable with any file name below it.
  if (!base.empty() && base.back() == '/' && vx::net::ParseUrl(base).Ok() && !file.Ok()) std::abort();
  return 0;
}
