#include "publication/patch_publishing.h"

#include <algorithm>
#include <set>
#include <tuple>

#include "platform/folder_path.h"
#include "platform/server_folder.h"
#include "publication/patch_maker.h"
#include "publication/temporary_name.h"
#include "sys/capped_read.h"
#include "sys/files.h"
#include "trust/patch_format.h"
#include "trust/sha256.h"

namespace vx::publish {
namespace {

std::string ObjectFile(const std::string& objectsFolder, const Sha256Digest& digest) {
  return Join(objectsFolder, DigestHex(digest));
}

// What the kept publications said about one path: the objects it had, and
// the patches already listed, by (target, base).
struct History {
  std::set<Sha256Digest> Objects;
  std::map<std::pair<Sha256Digest, Sha256Digest>, ManifestPatch> Patches;
};

std::map<std::string, History> ReadHistory(const KeptLists& kept) {
  std::map<std::string, History> history;
  std::size_t used = 0;
  for (auto it = kept.rbegin(); it != kept.rend() && used < kPatchBasePublications; ++it, ++used) {
    for (const ManifestEntry& entry : it->second.List.Entries) {
      History& h = history[entry.Path];
      h.Objects.insert(entry.Digest);
      for (const ManifestPatch& patch : entry.Patches) h.Patches[{entry.Digest, patch.Base}] = patch;
    }
  }
  return history;
}

bool ObjectHasSize(const std::string& path, std::int64_t size) {
  const auto facts = LookUpPath(path);
  return facts && !facts->Folder && facts->Size == size;
}

// Reads a file whose SHA-256 must be `digest`; false when it is not (or cannot be read).
bool ReadChecked(const std::string& path, const Sha256Digest& digest, std::vector<char>& bytes) {
  if (ReadFileWithin(path, kPatchBaseCap, bytes) != CappedRead::Read) return false;
  const auto actual = Sha256Of(std::string_view(bytes.data(), bytes.size()));
  return actual && *actual == digest;
}

// Writes the patch as its object (temporary name, then rename); an object
// already there under that name holds the same bytes.
bool StorePatch(const std::string& objectsFolder, const std::vector<char>& patch, ManifestPatch& listed,
                std::uint64_t& newBytes) {
  const auto digest = Sha256Of(std::string_view(patch.data(), patch.size()));
  if (!digest) return false;
  listed.PatchDigest = *digest;
  listed.PatchSize = static_cast<std::int64_t>(patch.size());
  const std::string object = ObjectFile(objectsFolder, *digest);
  if (ObjectHasSize(object, listed.PatchSize)) return true;
  const std::string temporary = TemporaryBeside(object);
  std::string error;
  if (!WriteNewFile(temporary, std::string(patch.data(), patch.size()), error) ||
      !RenameFile(temporary, object)) {
    DeleteFileIfPresent(temporary);
    return ObjectHasSize(object, listed.PatchSize);
  }
  newBytes += patch.size();
  return true;
}

}  // namespace

PatchSummary AddPatches(const std::string& objectsFolder, const KeptLists& kept,
                        const std::vector<PatchSource>& files, std::ostream& err) {
  PatchSummary summary;
  if (kept.empty()) return summary;
  if (!CreateFolders(objectsFolder)) {
    err << "vxpublish: warning: cannot create " << objectsFolder << "; no patches\n";
    return summary;
  }
  const auto history = ReadHistory(kept);
  for (const PatchSource& file : files) {
    ManifestEntry& entry = *file.Entry;
    entry.Patches.clear();
    const auto found = history.find(entry.Path);
    if (found == history.end()) continue;
    const History& h = found->second;
    if (entry.Size == 0 || static_cast<std::uint64_t>(entry.Size) > kPatchBaseCap) continue;
    std::vector<char> target;
    bool targetRead = false;
    for (const Sha256Digest& base : h.Objects) {
      if (base == entry.Digest) continue;
      const std::string basePath = ObjectFile(objectsFolder, base);
      ManifestPatch patch;
      patch.Base = base;
      if (const auto again = h.Patches.find({entry.Digest, base});
          again != h.Patches.end() &&
          ObjectHasSize(ObjectFile(objectsFolder, again->second.PatchDigest), again->second.PatchSize)) {
        patch = again->second;
      } else {
        if (!FileExists(basePath)) continue;  // pruned: no desk should still hold it
        if (!targetRead) {
          if (!ReadChecked(file.FullPath, entry.Digest, target)) {
            err << "vxpublish: warning: " << file.FullPath
                << " changed since it was hashed; no patches for it\n";
            break;
          }
          targetRead = true;
        }
        std::vector<char> baseBytes;
        if (!ReadChecked(basePath, base, baseBytes)) {
          err << "vxpublish: warning: " << basePath << " is not the object its name says; no patch from it\n";
          continue;
        }
        std::vector<char> bytes;
        const PatchResult made = MakePatch(baseBytes, target, bytes);
        if (made.Outcome != PatchMaking::Made) {
          err << "vxpublish: warning: no patch for " << entry.Path << ": " << made.Text << "\n";
          continue;
        }
        ++summary.Made;
        if (!PatchWorthListing(bytes.size(), static_cast<std::uint64_t>(entry.Size))) {
          ++summary.NotWorth;
          continue;
        }
        if (!StorePatch(objectsFolder, bytes, patch, summary.NewObjectBytes)) {
          err << "vxpublish: warning: cannot store the patch for " << entry.Path << "\n";
          continue;
        }
      }
      if (!PatchWorthListing(static_cast<std::uint64_t>(patch.PatchSize),
                             static_cast<std::uint64_t>(entry.Size)))
        continue;
      entry.Patches.push_back(patch);
      ++summary.Listed;
      summary.ListedBytes += static_cast<std::uint64_t>(patch.PatchSize);
    }
    std::sort(entry.Patches.begin(), entry.Patches.end(),
              [](const ManifestPatch& a, const ManifestPatch& b) { return a.Base < b.Base; });
  }
  return summary;
}

}  // namespace vx::publish
