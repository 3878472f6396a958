#pragma once
// The signed manifest mode of the worker: fetching and judging the
// publisher's list (one request in format 2, two in format 1), and checking
// every fetched body against its line before the staged file is put in place.
#include <cstdint>

#include "core/manifest_problem.h"
#include "core/run_results.h"
#include "core/run_settings.h"
#include "net/http_client.h"
#include "trust/manifest.h"
#include "trust/server_layout.h"
#include "trust/sha256.h"
#include "worker/server_failover.h"

namespace vx {

struct ManifestOutcome {
  enum class Kind {
    Accepted,           // results.AcceptedManifest holds the list
    Refused,            // Problem names why
    HostNotFound,       // the server's name does not resolve
    ConnectionRefused,  // TLS or the proxy refused; Cause names it
  };
  Kind Result = Kind::Refused;
  ManifestProblem Problem = ManifestProblem::Unavailable;
  net::HttpError Cause = net::HttpError::None;
};

// GETs BaseURL + ManifestName, or from the first mirror that serves it,
// asking only for a change when this folder keeps an earlier list (see
// conditional_list.h; in format 1 also its ".sig", from the same server),
// verifies the signature with the configured key, judges the list against
// the desk's scope, the clock and the highest sequence this folder
// accepted, and on acceptance keeps the list in the run's results and
// records its sequence. A server's push-back is waited out as `wait` allows
// (worker/server_failover.h).
ManifestOutcome FetchManifest(const RunSettings& settings, RunResults& results, net::HttpClient& http,
                              const PushBackWait* wait = nullptr);

// The list's line for the path a GET of `name` requests, or nullptr (also
// when no list was accepted).
const ManifestEntry* ManifestLineFor(const RunResults& results, const std::string& name);

// The URL a listed file is fetched from at the server folder `base`: in
// format 2 its object (trust/server_layout.h), so every version of a file
// has a name of its own; in format 1 the file's own name.
std::string FetchUrlFor(const std::string& base, const RunResults& results, const std::string& name,
                        const ManifestEntry& line);

// Passes a body on unchanged while counting and hashing its bytes as served.
class VerifyingSink final : public net::BodySink {
 public:
  explicit VerifyingSink(net::BodySink& next) : next_(next) {}
  bool Write(const char* data, std::size_t size) override;
  // Whether the bytes passed so far are exactly those `line` lists; call once.
  bool Matches(const ManifestEntry& line);

 private:
  net::BodySink& next_;
  Sha256 hash_;
  std::int64_t count_ = 0;
};

}  // namespace vx
