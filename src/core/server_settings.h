#pragma once
// The [SERVER] settings that bound the requests, and the rule that keeps a
// URL with control bytes from ever reaching a request line.
//
//   TIMEOUT       seconds of silence (and of a connection attempt) before a
//                 request fails; default 30
//   REQUESTFLOOR  seconds every request may take; default 60
//   MINRATE       body bytes per second a transfer must average beyond
//                 REQUESTFLOOR; default 4096
//
// A value that is missing, empty, not a number or not above 0 gives the
// default; a larger value than the cap is cut to the cap. The defaults and
// caps are the rows of core/settings_table.h.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings_table.h"
#include "net/network_options.h"
#include "net/request_limits.h"
#include "sys/result.h"

namespace vx {

enum class SettingError {
  Empty,         // missing, or nothing but blanks
  NotANumber,    // a byte other than a decimal digit
  NotAboveZero,  // all zeros
};
std::string to_string(SettingError error);

// The setting's value: leading and trailing blanks allowed, then decimal
// digits only, giving a number above 0; cut to `cap`.
Result<std::int64_t, SettingError> ParsePositiveSetting(std::string_view text, std::int64_t cap);

// Reads TIMEOUT, REQUESTFLOOR and MINRATE from section SERVER, through
// their rows of the settings table (core/settings_table.h): an unreadable
// value is a warning of the reader, and takes the default.
net::RequestLimits ReadRequestLimits(SettingsReader& reader);
net::RequestLimits ReadRequestLimits(const std::string& file);

// [SERVER] REVOCATION as written: "strict" (in any case, blanks around it
// allowed) refuses a certificate whose revocation cannot be checked; any
// other value, or none, accepts it.
net::RevocationCheck RevocationSetting(std::string_view text);

// The URL as read, or "" when it holds a control byte: such a URL is treated
// like a missing one, so no request is ever sent with it.
std::string UsableUrl(const std::string& url);

// [SERVER] MIRRORS as written: further server folders, separated by blanks
// (spaces or tabs), tried after URL in this order. Each one ends in "/"; one
// holding a control byte is left out, as a URL with one is never used.
std::vector<std::string> MirrorUrls(std::string_view text);

// The first mirror whose scheme (http or https) differs from the server
// URL's, or "" when they all share it. A desk whose URL is https must never
// be failed over to plain http: whoever can make the first server fail
// would then choose the transport. The loader then keeps URL alone.
std::string MirrorOfOtherScheme(const std::string& baseUrl, const std::vector<std::string>& mirrors);

}  // namespace vx
