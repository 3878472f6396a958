#pragma once
// One way of getting one file's bytes into its partial file, as a step of
// the fetch chain (worker/fetch/fetch_chain.h). Each attempt does one job
// and says how it ended; the chain reads that outcome to go on or stop.
#include <string>

#include "core/run_settings.h"
#include "net/http_client.h"
#include "sys/files.h"
#include "worker/fetch/resumed_transfer.h"
#include "worker/fetch/server_failover.h"
#include "worker/source/update_source.h"
#include "worker/worker_state.h"

namespace vx {

// What every attempt at one file works with.
struct FetchJob {
  const RunSettings& Settings;
  WorkerState& State;
  net::HttpClient& Http;
  const FetchPlan& Plan;  // what the source vouches for
  bool TextMode = false;  // line ends converted as the bytes arrive
  std::string Partial;    // the partial file's path
  OutputFile& File;       // the partial file, once open

  // Makes the partial file empty and opens it into File. The receiving
  // folder is made when the first transfer finds it missing, not checked
  // for before each one, and only inside the staging folder made at the
  // start of the run: a run whose folders are gone makes none of them.
  bool OpenFresh() const;
  // A signed object as served carries on from what a cut transfer left
  // (worker/fetch/resumed_transfer.h).
  bool Resumable() const { return Plan.Line != nullptr && !TextMode; }
  ResumableObject Object(const std::string& url) const;
};

enum class AttemptEnd {
  Staged,     // the partial file holds the bytes, open for the finisher
  TryNext,    // this way does not serve this file: the next attempt follows
  Failed,     // the transfer failed
  Altered,    // the bytes are not the ones the signed list names
  NotOpened,  // the partial file could not be made
};

struct AttemptOutcome {
  AttemptEnd End = AttemptEnd::Failed;
  // The partial file and its record stay for the next try.
  bool Kept = false;
  // Whether another server may serve what this one did not.
  ServerAttempt AtServer;
};

class FetchAttempt {
 public:
  virtual ~FetchAttempt() = default;
  // One try at the server folder `base`.
  virtual AttemptOutcome Try(FetchJob& job, const std::string& base) = 0;
};

// The outcome of a transfer that ended as `result`; a failed one says
// `whenFailed` of its server. Every server holds the same signed objects:
// one that serves another is passed over like one that cannot serve it at
// all.
AttemptOutcome EndedAs(StageResult result, const ServerAttempt& whenFailed);
// The outcome of a resumable receive (kept part or whole object).
AttemptOutcome OutcomeOf(const ResumableReceive& got);

}  // namespace vx
