/*
 * Reads a proxy script's answer, a list of entries separated by semicolons, into choices in the
 * order given, where an empty choice means a direct connection. Each entry is trimmed, stripped of
 * its keyword and read by the parser of the proxy setting. Entries that give no usable server are
 * dropped without failing the rest.
 */
#include "net/pac_answer.h"

#include <string>

#include "sys/text_rules.h"

namespace vx::net {
namespace {

std::string_view Trim(std::string_view text) { return TrimBytes(text, " \t\r\n"); }

// "PROXY host:port" -> "host:port"; nullopt when the entry starts with no
// keyword.
std::optional<std::string_view> AfterKeyword(std::string_view entry, std::string_view keyword) {
  // The size test guarantees a character after the keyword; that it must be a blank keeps "HTTPS
  // host:port" from passing as HTTP.
  if (entry.size() <= keyword.size() || !StartsWithIgnoringCase(entry, keyword)) return std::nullopt;
  const char next = entry[keyword.size()];
  if (next != ' ' && next != '\t') return std::nullopt;
  return Trim(entry.substr(keyword.size()));
}

bool IsKeyword(std::string_view entry) {
  for (std::string_view keyword : {"PROXY", "HTTP", "HTTPS", "SOCKS", "SOCKS4", "SOCKS5"}) {
    if (SameNameIgnoringCase(entry, keyword)) return true;
  }
  return false;
}

std::optional<ProxyServer> Server(std::string_view text) {
  // The proxy setting gives empty text and "none" meanings of their own, which must not apply to
  // an entry's server.
  if (text.empty() || SameNameIgnoringCase(text, "none")) return std::nullopt;
  const auto config = ProxyConfigFromSetting(text);
  if (!config || !config->Error.empty() || !config->Http) return std::nullopt;
  return config->Http;
}

}  // namespace

std::optional<std::vector<ProxyChoice>> ParsePacAnswer(std::string_view answer) {
  std::vector<ProxyChoice> choices;
  for (std::string_view raw : SplitAtAny(answer, ";")) {
    const std::string_view entry = Trim(raw);
    if (entry.empty()) continue;
    if (SameNameIgnoringCase(entry, "DIRECT")) {
      choices.emplace_back(std::nullopt);
      continue;
    }
    std::optional<std::string_view> server = AfterKeyword(entry, "PROXY");
    if (!server) server = AfterKeyword(entry, "HTTP");
    if (!server) {
      // Another keyword (SOCKS, HTTPS, ...) is a kind of proxy not spoken
      // here; a keyword alone names no server.
      if (entry.find_first_of(" \t") != std::string_view::npos || IsKeyword(entry)) continue;
      // A single word that is no keyword is taken as a bare "host:port".
      server = entry;
    }
    if (auto parsed = Server(*server)) choices.emplace_back(std::move(parsed));
  }
  // "SOCKS s:1080; DIRECT" still yields one direct choice, while the SOCKS entry alone yields
  // nullopt, not an empty list.
  if (choices.empty()) return std::nullopt;
  return choices;
}

std::string PacChoicesText(const std::vector<ProxyChoice>& choices) {
  std::string text;
  for (const ProxyChoice& choice : choices) {
    if (!text.empty()) text += ", then ";
    text += choice ? choice->Authority() : "direct";
  }
  return text;
}

}  // namespace vx::net
