#include "net/proxy_challenge.h"

#include "sys/text_rules.h"

namespace vx::net {
namespace {

// The characters of a scheme or parameter name (an HTTP token).
bool IsTokenChar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// base64 letters and the other token68 characters, then "=" padding only.
bool IsToken68(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (IsTokenChar(text[i]) || text[i] == '/')) ++i;
  if (i == 0) return false;
  while (i < text.size() && text[i] == '=') ++i;
  return i == text.size();
}

std::string_view Trim(std::string_view text) { return TrimBytes(text, " \t"); }

// The list's elements: split at commas outside quoted strings.
std::vector<std::string_view> Elements(std::string_view value) {
  std::vector<std::string_view> elements;
  std::size_t start = 0;
  bool quoted = false;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (quoted && c == '\\') {
      ++i;  // a quoted pair: the next byte is literal
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      elements.push_back(Trim(value.substr(start, i - start)));
      start = i + 1;
    }
  }
  elements.push_back(Trim(value.substr(start)));
  return elements;
}

// The length of the token at the start of `text`.
std::size_t TokenLength(std::string_view text) {
  std::size_t n = 0;
  while (n < text.size() && IsTokenChar(text[n])) ++n;
  return n;
}

// "name=..." (blanks allowed around "="): a parameter of the challenge
// before it rather than a new challenge.
bool IsParameter(std::string_view element) {
  const std::size_t name = TokenLength(element);
  return name > 0 && Trim(element.substr(name)).starts_with('=');
}

void AddParameter(ProxyChallenge& challenge, std::string_view parameter) {
  if (!challenge.Params.empty()) challenge.Params += ", ";
  challenge.Params += parameter;
}

}  // namespace

std::vector<ProxyChallenge> ParseProxyChallenges(const std::vector<std::string_view>& values) {
  std::vector<ProxyChallenge> challenges;
  for (std::string_view value : values) {
    // A parameter belongs to a challenge of the same header only.
    bool open = false;
    for (std::string_view element : Elements(value)) {
      if (element.empty()) continue;
      if (IsParameter(element)) {
        if (open && !challenges.empty()) AddParameter(challenges.back(), element);
        continue;
      }
      // A scheme stands alone or is followed by a blank and more.
      const std::size_t name = TokenLength(element);
      open = name > 0 && (name == element.size() || element[name] == ' ' || element[name] == '\t');
      if (!open) continue;
      const std::string_view rest = Trim(element.substr(name));
      if (challenges.size() == kMaxProxyChallenges) return challenges;
      ProxyChallenge challenge{std::string(element.substr(0, name)), {}, {}};
      if (IsToken68(rest)) {
        challenge.Token = std::string(rest);
      } else if (IsParameter(rest)) {
        challenge.Params = std::string(rest);
      } else if (!rest.empty()) {
        open = false;
        continue;  // neither a token nor parameters
      }
      challenges.push_back(std::move(challenge));
    }
  }
  return challenges;
}

}  // namespace vx::net
