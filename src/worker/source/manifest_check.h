#pragma once
// The signed manifest mode of the worker: fetching and judging the
// publisher's list (one request in format 2, two in format 1), and checking
// every fetched body against its line before the staged file is put in place.
#include <cstdint>

#include "core/manifest_problem.h"
#include "core/run_settings.h"
#include "net/http_client.h"
#include "trust/manifest.h"
#include "trust/server_layout.h"
#include "trust/sha256.h"
#include "worker/fetch/server_failover.h"
#include "worker/worker_state.h"

namespace vx {

struct ManifestOutcome {
  enum class Kind {
    Accepted,           // state.AcceptedManifest holds the list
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
// accepted, and on acceptance keeps the list in the run's state and
// records its sequence. A server's push-back is waited out as `wait` allows
// (worker/fetch/server_failover.h).
ManifestOutcome FetchManifest(const RunSettings& settings, WorkerState& state, net::HttpClient& http,
                              const PushBackWait* wait = nullptr);

// The list's line for the path a GET of `name` requests, or nullptr (also
// when no list was accepted).
const ManifestEntry* ManifestLineFor(const WorkerState& state, const std::string& name);

}  // namespace vx
