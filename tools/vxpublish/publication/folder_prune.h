#pragma once
// Removing what no list that may still be served names: the objects that
// neither MANIFEST nor the newest `Keep` kept publications name, and the
// lists of the older publications. A list that cannot be read stops the
// prune before anything is removed.
#include <cstddef>
#include <ostream>
#include <string>

#include "trust/server_layout.h"

namespace vx::publish {

struct PruneRequest {
  std::string Folder;
  std::string ManifestName = kDefaultManifestName;
  std::size_t Keep = 1;
};

// The summary goes to `out`, problems to `err`; 0 done, 1 failed.
int RunPrune(const PruneRequest& request, std::ostream& out, std::ostream& err);

}  // namespace vx::publish
