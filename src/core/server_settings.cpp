/*
 * Turns the text of [SERVER] settings into values a run can use: request bounds, the revocation
 * choice and server folder URLs. The functions share no state. The settings loader settles the
 * main URL first, then splits the mirrors, and last compares their schemes with that URL, dropping
 * every mirror when one differs.
 */
#include "core/server_settings.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "net/url.h"
#include "sys/number_text.h"
#include "sys/text_rules.h"
#include "trust/manifest.h"

namespace vx {

std::string to_string(SettingError error) {
  switch (error) {
    case SettingError::Empty:
      return "empty";
    case SettingError::NotANumber:
      return "not a number";
    case SettingError::NotAboveZero:
      return "not above zero";
  }
  return "unknown";
}

// Blanks are trimmed before the digits are checked, so " 45 " gives 45 while "4 5" and "-3" are
// NotANumber; with a cap of 100, "500" gives 100. The cap must be above 0, as it is compared
// unsigned.
Result<std::int64_t, SettingError> ParsePositiveSetting(std::string_view text, std::int64_t cap) {
  const std::string_view digits = TrimBytes(text, " \t");
  if (digits.empty()) return Fail(SettingError::Empty, "The value is empty");
  if (!IsDecimalText(digits))
    return Fail(SettingError::NotANumber,
                "\"" + std::string(digits) + "\" is not a number of seconds or bytes");
  // Past the cap, or past any integer, the value is the cap.
  const std::uint64_t value = ParseDecimal(digits, static_cast<std::uint64_t>(cap)).value_or(cap);
  // "000" passes the digit check, so zero can only be told after parsing.
  if (value == 0) return Fail(SettingError::NotAboveZero, "\"" + std::string(digits) + "\" is not above 0");
  return static_cast<std::int64_t>(value);
}

// TIMEOUT is read once and bounds both connecting and silence.
net::RequestLimits ReadRequestLimits(SettingsReader& reader) {
  const std::chrono::seconds timeout(reader.Number("SERVER", "TIMEOUT"));
  net::RequestLimits limits;
  limits.Connect = timeout;
  limits.Silence = timeout;
  limits.Floor = std::chrono::seconds(reader.Number("SERVER", "REQUESTFLOOR"));
  limits.MinRate = reader.Number("SERVER", "MINRATE");
  return limits;
}

// The reader lives only for this call and gets no policy, so its warnings are lost on return.
net::RequestLimits ReadRequestLimits(const std::string& file) {
  SettingsReader reader(file);
  return ReadRequestLimits(reader);
}

net::RevocationCheck RevocationSetting(std::string_view text) {
  return SameNameIgnoringCase(TrimBytes(text, " \t"), "strict") ? net::RevocationCheck::Strict
                                                                : net::RevocationCheck::SoftFail;
}

std::string UsableUrl(const std::string& url) { return net::HasControlByte(url) ? std::string() : url; }

std::vector<std::string> MirrorUrls(std::string_view text) {
  std::vector<std::string> urls;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t start = text.find_first_not_of(" \t", at);
    if (start == std::string_view::npos) break;
    std::size_t end = text.find_first_of(" \t", start);
    if (end == std::string_view::npos) end = text.size();
    std::string url = UsableUrl(std::string(text.substr(start, end - start)));
    if (!url.empty()) {
      if (url.back() != '/') url += '/';
      urls.push_back(std::move(url));
    }
    at = end;
  }
  return urls;
}

namespace {

// "http" or "https" in lower case; anything else as it is written.
std::string SchemeOf(const std::string& url) {
  // Text without "://" has the scheme "", so such a mirror counts as differing from an https URL.
  const std::size_t end = url.find("://");
  return end == std::string::npos ? std::string() : LowerCase(url.substr(0, end));
}

}  // namespace

std::string MirrorOfOtherScheme(const std::string& baseUrl, const std::vector<std::string>& mirrors) {
  const std::string scheme = SchemeOf(baseUrl);
  for (const std::string& mirror : mirrors) {
    if (SchemeOf(mirror) != scheme) return mirror;
  }
  return {};
}

}  // namespace vx
