#pragma once
// What the worker makes of a run: the entries its check pass produced (marked
// Done by the download pass as their files are fetched), the signed list it
// accepted, and what the install pass did. Written by the worker alone while
// it runs (InstalledNames also just before, by the completion of an
// interrupted install); read by the close-time steps once it has ended. The
// window never reads them: it gets copies of facts through WorkerHost.
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/update_entry.h"
#include "trust/manifest.h"

namespace vx {

struct RunResults {
  // One per checked file that is not current, in list order.
  std::vector<UpdateEntry> Entries;
  // The list the check pass accepted, in the signed manifest mode.
  std::optional<Manifest> AcceptedManifest;
  // A new copy of the updater itself is staged: the close-time steps replace it.
  bool SelfUpdate = false;
  // File-name parts this run put in place (an interrupted install completed
  // at start, then the install pass).
  std::vector<std::string> InstalledNames;
  // The server the run's requests go to: 0 for [SERVER] URL, then the
  // mirrors in order; `ServerAnswered` once it answered a request of this
  // run (worker/server_failover.h).
  std::size_t ChosenServer = 0;
  bool ServerAnswered = false;
  // The SHA-256 of each installed copy the check pass hashed to choose a
  // patch, by file-name part: the fetch takes the patch for it without
  // hashing the copy again (a copy changed meanwhile rebuilds other bytes,
  // which the result's own check catches).
  std::map<std::string, Sha256Digest> LocalCopyDigests;
};

}  // namespace vx
