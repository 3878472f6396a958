#include "publication/rollout_publishing.h"

#include <algorithm>
#include <vector>

namespace vx::publish {
namespace {

// The files themselves, without the patches listed for them: which patches
// a publication lists depends on the publications kept beside it, not on
// what it publishes.
std::vector<ManifestEntry> SortedByPath(std::vector<ManifestEntry> entries) {
  for (ManifestEntry& entry : entries) entry.Patches.clear();
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.Path < b.Path; });
  return entries;
}

}  // namespace

std::string RolloutSaltFor(const Manifest& manifest) {
  Manifest files;
  files.Format = kSignedManifestVersion;
  files.Entries = SortedByPath(manifest.Entries);
  const std::string text = WriteManifest(files);
  // Only the file lines: the header of a bare list is the same every time.
  const std::size_t first = text.find("\nfile ");
  const auto digest = Sha256Of(first == std::string::npos ? std::string() : text.substr(first + 1));
  return digest ? DigestHex(*digest).substr(0, kRolloutSaltLength) : std::string(kRolloutSaltLength, '0');
}

std::string AddRolloutLines(Manifest& manifest, std::optional<int> percent, const Manifest* current,
                            const ScopeRecord& start, const KeptLists& kept, std::ostream& err) {
  const std::vector<ManifestEntry> files = SortedByPath(manifest.Entries);
  if (!percent && current && current->Rollout && SortedByPath(current->Entries) == files)
    percent = current->Rollout->Percent;
  if (!percent) return {};
  manifest.Rollout = ManifestRollout{*percent, RolloutSaltFor(manifest)};
  manifest.StableEntries.clear();
  // The stable set is the newest full release with other files: the
  // record's, unless it holds these very files (a release that reached
  // 100% and is halted again), when it is the full release before it, from
  // the kept lists (each verified with the key, none above the record's).
  std::uint64_t stableSequence = start.StableSequence;
  std::vector<ManifestEntry> stableFiles = SortedByPath(start.Stable);
  if (stableSequence != 0 && stableFiles == files) {
    stableSequence = 0;
    stableFiles.clear();
    for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
      if (it->first >= start.StableSequence) continue;
      const Manifest& list = it->second.List;
      const bool full = !list.Rollout || list.Rollout->Percent == 100;
      if (full && SortedByPath(list.Entries) != files) {
        stableSequence = it->first;
        stableFiles = SortedByPath(list.Entries);
        break;
      }
    }
  }
  const bool stable = stableSequence != 0;
  if (stable) manifest.StableEntries = stableFiles;
  std::string summary = "rollout " + std::to_string(*percent) + "%, stable set ";
  if (stable)
    return summary + "of publication " + std::to_string(stableSequence) + " (" +
           std::to_string(manifest.StableEntries.size()) + " files)";
  if (*percent < 100)
    err << "vxpublish: warning: no earlier full release is in the publisher's record: desks outside the "
           "share "
           "keep the files they have\n";
  return summary + "empty (no earlier full release recorded)";
}

}  // namespace vx::publish
