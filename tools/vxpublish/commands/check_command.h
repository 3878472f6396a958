#pragma once
// vxpublish check URL --pubkey KEY [--scope NAME] [--mirror URL]... [--name MANIFEST]
//                     [--proxy HOST:PORT|none] [--ca-file PEM]
//
// Checks a server folder as the desks see it, before they do: fetches the
// list with the desks' own HTTP client (TLS, proxy, time limits, redirects
// never followed), verifies and judges it with their own code (signature by
// KEY, format, scope, expiry), then fetches every object it names and
// compares the bytes as served with the list. URL is the desks' [SERVER]
// URL; each --mirror is checked the same way and must serve the same list.
// KEY is the PUBLICKEY= value (with or without "PUBLICKEY="), or a file
// holding it, a PUBLIC KEY PEM or the private key PEM.
//
// Prints the list's facts (signature, scope, sequence, time left) and one
// line per object (status, size, SHA-256, content coding, redirect, Range
// support, cache headers) to `out`, a progress bar to `err` on a terminal,
// and at the end every fault by server and object. A fault is anything a
// desk refuses; a warning (a list that expires within 7 days, no Range
// support) is not. Returns 0 with no fault, 1 with any, 2 for a bad
// command line or key.
#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "commands/command_line.h"
#include "net/network_options.h"
#include "sys/file_time.h"
#include "trust/server_layout.h"

namespace vx::publish {

// A list expiring sooner than this is worth a warning.
inline constexpr FileTime kExpiryWarning = 7 * 24 * 60 * kTicksPerMinute;

struct CheckRequest {
  std::string Url;
  std::vector<std::string> Mirrors;
  std::string PublicKey;             // as given on the command line
  std::optional<std::string> Scope;  // the desks' [SERVER] SCOPE=, when they set it
  std::string ManifestName = kDefaultManifestName;
  net::NetworkOptions Network;
  bool ProgressBar = false;  // draw one on `err`
  // The whole check ends by then: a server that trickles or never answers
  // makes a fault, not a check that runs for ever.
  std::chrono::seconds Timeout{120};
};

inline constexpr std::uint64_t kMaxCheckSeconds = 86400;

int RunCheck(const CheckRequest& request, FileTime nowUtc, std::ostream& out, std::ostream& err);

// `args` as RunCommandLine gets them ("check" first); `usage` prints a
// problem with the usage text and returns its exit code.
int RunCheckCommandLine(const std::vector<std::string>& args, const CommandContext& context);

}  // namespace vx::publish
