/*
 * Decides which scope record a signing run starts from, by comparing the stored one with the list
 * now in the folder. StartFromRecord either returns the stored entry unchanged, refuses, or builds
 * a new entry, filled from the verified list through IsFullRelease and StableFiles when there is
 * one. Nothing is saved here: the record is only read, and the caller gets a copy.
 */
#include "publication/record_start.h"

#include <algorithm>

namespace vx::publish {

bool IsFullRelease(const Manifest& list) { return !list.Rollout || list.Rollout->Percent == 100; }

// Works on a copy. With patches gone and paths in order, the same files give the same vector
// whatever order or patches the list had.
std::vector<ManifestEntry> StableFiles(const std::vector<ManifestEntry>& entries) {
  std::vector<ManifestEntry> files = entries;
  for (ManifestEntry& entry : files) entry.Patches.clear();
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.Path < b.Path; });
  return files;
}

std::optional<ScopeRecord> StartFromRecord(const RecordPlace& record, const std::string& scope,
                                           const CurrentListFacts& current, bool adopt, std::ostream& err) {
  const auto found = record.Record->find(scope);
  const std::string have = current.Text ? ListDigestOf(*current.Text) : std::string();
  if (found != record.Record->end() && !adopt) {
    // Text is tested first so that a missing list never matches. A match means the folder holds
    // the very bytes last written, and the stored entry is returned with its stable set as it is.
    if (current.Text && have == found->second.ListDigest) return found->second;
    err << "vxpublish: " << current.Path << " is not the list this publisher last wrote there: the record "
        << record.Path << " says sequence " << found->second.Sequence << ", SHA-256 "
        << found->second.ListDigest << "; the folder holds ";
    if (!current.Text)
      err << "none";
    else if (current.Verified)
      err << "sequence " << current.Verified->Sequence << ", SHA-256 " << have;
    else
      err << "a list that does not verify, SHA-256 " << have;
    err << " (rolled back, replaced or deleted). Nothing was signed; once a person has looked, --adopt takes "
           "the folder's verified list as the new start\n";
    return std::nullopt;
  }
  // 0 stands for no record, so the max below then simply takes the list's own sequence.
  const std::uint64_t recorded = found != record.Record->end() ? found->second.Sequence : 0;
  if (!current.Verified) {
    if (adopt) {
      err << "vxpublish: --adopt: " << current.Path << (current.Text ? " does not verify" : " is missing")
          << "; there is nothing to adopt\n";
      return std::nullopt;
    }
    err << "vxpublish: note: no record of scope " << scope << " in " << record.Path
        << " yet; it starts with this publication\n";
    // Reached only without --adopt and without a record of the scope, so the start is sequence 0
    // with no stable set.
    return ScopeRecord{};
  }
  const Manifest& list = *current.Verified;
  ScopeRecord start;
  // With 12 in the record and a verified list of sequence 9, the start is 12, while the stable set
  // below is still numbered 9, after the list it came from.
  start.Sequence = std::max(recorded, list.Sequence);
  start.ListDigest = have;
  if (IsFullRelease(list)) {
    start.StableSequence = list.Sequence;
    start.Stable = StableFiles(list.Entries);
  } else if (!list.StableEntries.empty()) {
    start.StableSequence = list.Sequence;
    start.Stable = StableFiles(list.StableEntries);
  }
  err << "vxpublish: note: "
      << (adopt ? "adopted" : "no record of scope " + scope + " in " + record.Path + " yet; adopted")
      << " the folder's verified list " << current.Path << " (sequence " << list.Sequence
      << ") as the start\n";
  return start;
}

}  // namespace vx::publish
