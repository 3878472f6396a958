#pragma once
// The worker's state over one run: the entries its check pass produced
// (marked Done by the download pass as their files are fetched), the signed
// list it accepted, the server its requests go to, and what the close-time
// steps will read (Results). Written by the worker alone while it runs; the
// composition root owns it so the close-time steps can take Results once
// the worker has ended.
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/run_results.h"
#include "core/update_entry.h"
#include "trust/manifest.h"
#include "trust/sha256.h"

namespace vx {

struct WorkerState {
  // What the install pass leaves for the close-time steps.
  RunResults Results;
  // One per checked file that is not current, in list order.
  std::vector<UpdateEntry> Entries;
  // The list the check pass accepted, from a signed-list source.
  std::optional<Manifest> AcceptedManifest;
  // The server the run's requests go to: 0 for [SERVER] URL, then the
  // mirrors in order; `ServerAnswered` once it answered a request of this
  // run (worker/fetch/server_failover.h).
  std::size_t ChosenServer = 0;
  bool ServerAnswered = false;
  // The SHA-256 of each installed copy the check pass hashed to choose a
  // patch, by file-name part: the fetch takes the patch for it without
  // hashing the copy again (a copy changed meanwhile rebuilds other bytes,
  // which the result's own check catches).
  std::map<std::string, Sha256Digest> LocalCopyDigests;
};

}  // namespace vx
