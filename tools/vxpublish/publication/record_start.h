#pragma once
// Where sign and renew start from: the publisher's record of the scope
// (publisher_record.h), checked against the folder's current list, or that
// list adopted. The record wins: a current list that is not the one it last
// wrote (rolled back, replaced, deleted) is refused with both named, until
// --adopt takes the folder's verified list as the new start. A first run
// with no record of the scope adopts the verified current list, and says
// so. Adopting never lowers a sequence the record holds.
// Messages go to `err`, each starting "vxpublish: ".
#include <optional>
#include <ostream>
#include <string>

#include "publication/publisher_record.h"
#include "trust/manifest.h"

namespace vx::publish {

struct CurrentListFacts {
  std::string Path;                  // for messages
  std::optional<std::string> Text;   // the bytes in the folder, when there is a list
  std::optional<Manifest> Verified;  // when it verifies with the key for the scope
};

struct RecordPlace {
  const PublisherRecord* Record;
  std::string Path;  // the record file, for messages
};

// The start for `scope`, or nullopt after a refusal.
std::optional<ScopeRecord> StartFromRecord(const RecordPlace& record, const std::string& scope,
                                           const CurrentListFacts& current, bool adopt, std::ostream& err);

// Whether a list is a full release (no rollout line, or 100%).
bool IsFullRelease(const Manifest& list);

// A list's file lines as the record keeps a stable set: sorted, no patches.
std::vector<ManifestEntry> StableFiles(const std::vector<ManifestEntry>& entries);

}  // namespace vx::publish
