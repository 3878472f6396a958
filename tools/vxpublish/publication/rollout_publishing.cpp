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

bool FullRelease(const Manifest& list) { return !list.Rollout || list.Rollout->Percent == 100; }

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

std::string AddRolloutLines(Manifest& manifest, std::optional<int> percent, const KeptLists& kept,
                            std::ostream& err) {
  const std::vector<ManifestEntry> files = SortedByPath(manifest.Entries);
  std::optional<ManifestRollout> sameFilesRollout;
  bool sameFilesSeen = false;
  const KeptPublication* stable = nullptr;
  std::uint64_t stableSequence = 0;
  for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
    if (it->first == manifest.Sequence) continue;  // being replaced
    const Manifest& list = it->second.List;
    if (SortedByPath(list.Entries) == files) {
      if (!sameFilesSeen) sameFilesRollout = list.Rollout;
      sameFilesSeen = true;
    } else if (FullRelease(list)) {
      stable = &it->second;
      stableSequence = it->first;
      break;
    }
  }
  if (!percent && sameFilesRollout) percent = sameFilesRollout->Percent;
  if (!percent) return {};
  manifest.Rollout = ManifestRollout{*percent, RolloutSaltFor(manifest)};
  manifest.StableEntries.clear();
  if (stable) manifest.StableEntries = SortedByPath(stable->List.Entries);
  std::string summary = "rollout " + std::to_string(*percent) + "%, stable set ";
  if (stable)
    return summary + "of publication " + std::to_string(stableSequence) + " (" +
           std::to_string(manifest.StableEntries.size()) + " files)";
  if (*percent < 100)
    err << "vxpublish: warning: no earlier full release is kept in publications/: desks outside the share "
           "keep the files they have\n";
  return summary + "empty (no earlier full release kept)";
}

}  // namespace vx::publish
