#pragma once
// What automatic proxy detection (WPAD) found, kept for the rest of the day
// in the staging folder, so only the day's first start waits for it
// (WinHTTP takes up to a second, or far longer on a network whose DHCP or
// DNS is slow to say there is no script). LF-terminated lines:
//
//   vxupdate-proxy 1
//   day 20261218
//   none                                        (detection found no script)
//   server https://updates.example:443 PROXY a:3128; DIRECT
//
// one "server" line per server a found script was asked about, its answer
// as the script gave it. The file lies in a folder the user can write, so it
// is read as hostile: at most kMaxBytes, exactly this form (no other line,
// no control byte, a known word at each place, an answer ParsePacAnswer
// takes, "DIRECT" for direct), and only on the day it names; anything else
// is no memory at all, and detection runs again. Nothing in it is ever
// signed in to unless the settings allow a detected proxy
// (net/network_options.h): every answer here came from detection.
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vx::net {

inline constexpr char kDetectedProxyFileName[] = "vxupdate.proxy";

struct DetectedProxies {
  std::string Day;  // "YYYYMMDD", local time
  bool NoScript = false;
  std::map<std::string, std::string> Answers;  // "https://host:443" -> the script's answer
};

inline constexpr std::size_t kMaxDetectedProxyBytes = 4096;

// nullopt for anything not written by FormatDetectedProxies.
std::optional<DetectedProxies> ParseDetectedProxies(std::string_view bytes);
// Empty when the memory would not fit kMaxDetectedProxyBytes.
std::string FormatDetectedProxies(const DetectedProxies& memory);

// Today's day, "YYYYMMDD" in local time.
std::string TodayForProxyMemory();

// The file at `path`, if it is valid and of today; nullopt otherwise.
std::optional<DetectedProxies> ReadDetectedProxies(const std::string& path);
// Written through a temporary file; false when it could not be.
bool WriteDetectedProxies(const std::string& path, const DetectedProxies& memory);
// Removes the memory, so the next start detects again.
void ForgetDetectedProxies(const std::string& path);

}  // namespace vx::net
