#pragma once
// The desk's report: one request header, VxUpdate-Desk, that says what this
// desk holds and how its last run ended, so the access logs of a plain
// static server (nginx, IIS, a branch Squid) hold the state of the fleet:
//
//   VxUpdate-Desk: id=3f9a0c21d4e8b705; v=1.0.0.0; seq=20250301093000; ring=-; bucket=4821; last=current
//
// `id` is the first 16 hex digits of SHA-256 over a fixed label, the scope
// and the machine identity staged rollout uses: stable for one desk and one
// scope, it says nothing about the machine and cannot be matched across
// scopes. `seq` is the publication the desk holds (core/desk_state.h; the
// accepted sequence until it has recorded one, 0: none), `ring` early, late or -,
// `bucket` the desk's bucket in the last staged release it followed (0 to
// 9,999) or -, `last` one word of kDeskOutcomeWords. Fields come in this
// order, separated by "; ". The header changes nothing a cache keys on.
//
// The same text is read back by the publisher's census: the reader accepts
// exactly the fields above, any order, and refuses anything that could not
// have been written here (bounded lengths, known words, no control bytes).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vx {

inline constexpr char kDeskReportHeaderName[] = "VxUpdate-Desk";

// How a run ended, as the next run reports it. One word each, documented
// for admins (docs/census.md); a new outcome is one more line at the end.
enum class DeskOutcome {
  None,               // no run recorded yet
  Current,            // nothing to fetch: every file is what the server has
  Installed,          // new files were put in place (or the updater's own copy staged)
  Cancelled,          // the user cancelled
  Unreachable,        // the server's name did not resolve, or no server answered
  ConnectionRefused,  // TLS, the certificate or the proxy refused the connection
  ListUnavailable,    // the list could not be fetched, or is for another folder or format
  BadSignature,       // the list's signature is missing, damaged or by another key
  Expired,            // the list's expiry has passed
  OlderPublication,   // the list is older than one this desk accepted
  FileAltered,        // a fetched file differs from its line in the list
  DownloadFailed,     // a file could not be fetched or written to the staging folder
  InstallFailed,      // a fetched file could not be put in place (disk or file error)
  RevokedKey,         // the list's delegated key is of a lower generation than one accepted
};

// The word of each outcome, in the enum's order.
inline constexpr const char* kDeskOutcomeWords[] = {
    "none",         "current",         "installed",      "cancelled",   "unreachable",
    "conn-refused", "no-list",         "bad-signature",  "expired",     "older-list",
    "altered-file", "download-failed", "install-failed", "revoked-key",
};

std::string to_string(DeskOutcome outcome);
std::optional<DeskOutcome> ParseDeskOutcome(std::string_view word);
// Whether the outcome counts as a desk in trouble in the census.
bool IsDeskError(DeskOutcome outcome);

struct DeskReport {
  std::string Id;       // 16 lower-case hex digits
  std::string Version;  // the updater's version, e.g. 1.0.0.0
  std::uint64_t Sequence = 0;
  std::string Ring;           // "early", "late" or "-"
  std::optional<int> Bucket;  // 0 to 9,999
  DeskOutcome Last = DeskOutcome::None;
};

// The id for one machine identity and one scope; "" when no hash could be
// computed.
std::string DeskId(std::string_view identity, std::string_view scope);

// The header's value (no name, no line end).
std::string FormatDeskReport(const DeskReport& report);
// The reverse, for the census; nullopt for anything FormatDeskReport would
// not have written.
std::optional<DeskReport> ParseDeskReport(std::string_view value);

}  // namespace vx
