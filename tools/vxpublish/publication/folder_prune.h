#pragma once
// Removing what no list that may still be served names: the objects that
// neither MANIFEST nor the newest `Keep` kept publications name, and the
// lists of the older publications. Only lists that verify with the
// publisher's key count (kept_publications.h): a MANIFEST that does not
// stops the prune before anything is removed; a kept list that does not is
// named in a warning, shifts no window and is never removed.
#include <cstddef>
#include <ostream>
#include <string>

#include "trust/p256_der.h"
#include "trust/server_layout.h"

namespace vx::publish {

struct PruneRequest {
  std::string Folder;
  std::string ManifestName = kDefaultManifestName;
  std::size_t Keep = 1;
  P256PublicKey Key;  // the publisher's
};

// The summary goes to `out`, problems to `err`; 0 done, 1 failed.
int RunPrune(const PruneRequest& request, std::ostream& out, std::ostream& err);

}  // namespace vx::publish
