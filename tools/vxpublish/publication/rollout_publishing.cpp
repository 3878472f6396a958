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
                            const ScopeRecord& start, std::ostream& err) {
  const std::vector<ManifestEntry> files = SortedByPath(manifest.Entries);
  if (!percent && current && current->Rollout && SortedByPath(current->Entries) == files)
    percent = current->Rollout->Percent;
  if (!percent) return {};
  manifest.Rollout = ManifestRollout{*percent, RolloutSaltFor(manifest)};
  manifest.StableEntries.clear();
  const bool stable = start.StableSequence != 0;
  if (stable) manifest.StableEntries = SortedByPath(start.Stable);
  std::string summary = "rollout " + std::to_string(*percent) + "%, stable set ";
  if (stable)
    return summary + "of publication " + std::to_string(start.StableSequence) + " (" +
           std::to_string(manifest.StableEntries.size()) + " files)";
  if (*percent < 100)
    err << "vxpublish: warning: no earlier full release is in the publisher's record: desks outside the "
           "share "
           "keep the files they have\n";
  return summary + "empty (no earlier full release recorded)";
}

}  // namespace vx::publish
