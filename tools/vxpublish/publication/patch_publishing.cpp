/*
 * Fills in the patches of the files about to be published, using as bases the objects that recent
 * kept publications had at the same path. ReadHistory gathers those objects and the patches
 * already listed; AddPatches then goes through each file and base, and either takes over an
 * earlier patch whose object is still there or makes and stores a new one. Trouble with one patch
 * gives a warning and the publishing goes on without it. The entries are changed in place, and the
 * summary counts what happened.
 */
#include "publication/patch_publishing.h"

#include <algorithm>
#include <set>
#include <tuple>

#include "publication/patch_maker.h"
#include "publication/temporary_name.h"
#include "trust/patch_format.h"
#include "trust/sha256.h"

namespace vx::publish {
namespace {

std::string ObjectFile(const Sha256Digest& digest) { return DigestHex(digest); }

// What the kept publications said about one path: the objects it had, and
// the patches already listed, by (target, base).
struct History {
  std::set<Sha256Digest> Objects;
  std::map<std::pair<Sha256Digest, Sha256Digest>, ManifestPatch> Patches;
};

std::map<std::string, History> ReadHistory(const KeptLists& kept) {
  std::map<std::string, History> history;
  std::size_t used = 0;
  // Walks from the highest sequence down and stops after kPatchBasePublications lists, so older
  // objects are not used as bases.
  for (auto it = kept.rbegin(); it != kept.rend() && used < kPatchBasePublications; ++it, ++used) {
    for (const ManifestEntry& entry : it->second.List.Entries) {
      History& h = history[entry.Path];
      h.Objects.insert(entry.Digest);
      // The walk goes backwards in time, so where two lists have a patch for the same pair, the
      // older list's one stays.
      for (const ManifestPatch& patch : entry.Patches) h.Patches[{entry.Digest, patch.Base}] = patch;
    }
  }
  return history;
}

bool ObjectHasSize(const FolderHandle& objects, const std::string& name, std::int64_t size) {
  const auto facts = objects.Look(name);
  return facts && facts->Kind == EntryKind::File && facts->Size == size;
}

// Reads an object whose SHA-256 must be `digest`; false when it is not (or cannot be read).
bool ReadChecked(const FolderHandle& objects, const std::string& name, const Sha256Digest& digest,
                 std::vector<char>& bytes) {
  std::string text;
  std::string error;
  if (ReadHeldFile(objects, name, kPatchBaseCap, text, error) != HeldRead::Read) return false;
  // The hash is taken over the bytes handed back, so what was checked is exactly what goes into
  // the patch.
  bytes.assign(text.begin(), text.end());
  const auto actual = Sha256Of(std::string_view(bytes.data(), bytes.size()));
  return actual && *actual == digest;
}

// Writes the patch as its object (temporary name, then rename); an object
// already there under that name holds the same bytes.
bool StorePatch(const FolderHandle& objects, const std::vector<char>& patch, ManifestPatch& listed,
                std::uint64_t& newBytes) {
  const auto digest = Sha256Of(std::string_view(patch.data(), patch.size()));
  if (!digest) return false;
  // The digest and size are set before the early returns below, so `listed` is complete even when
  // the object was there already.
  listed.PatchDigest = *digest;
  listed.PatchSize = static_cast<std::int64_t>(patch.size());
  const std::string object = ObjectFile(*digest);
  // Nothing is written in this case, so `newBytes` does not grow.
  if (ObjectHasSize(objects, object, listed.PatchSize)) return true;
  std::string error;
  // After a failed replace the object may still be there, for instance put there by another run;
  // with the right size it is good enough.
  if (!ReplaceHeldFile(objects, object, TemporaryBeside(object), std::string(patch.data(), patch.size()),
                       error))
    return ObjectHasSize(objects, object, listed.PatchSize);
  newBytes += patch.size();
  return true;
}

}  // namespace

PatchSummary AddPatches(const FolderHandle& objects, const KeptLists& kept,
                        const std::vector<PatchSource>& files, std::ostream& err) {
  PatchSummary summary;
  if (kept.empty()) return summary;
  const auto history = ReadHistory(kept);
  for (const PatchSource& file : files) {
    ManifestEntry& entry = *file.Entry;
    // Old patches are dropped before the history lookup, so a path without history ends up with
    // none.
    entry.Patches.clear();
    const auto found = history.find(entry.Path);
    if (found == history.end()) continue;
    const History& h = found->second;
    // An empty file has nothing to save. A negative size becomes huge in the cast and is passed
    // over like one above the cap.
    if (entry.Size == 0 || static_cast<std::uint64_t>(entry.Size) > kPatchBaseCap) continue;
    std::vector<char> target;
    bool targetRead = false;
    for (const Sha256Digest& base : h.Objects) {
      // An unchanged file needs no patch from itself to itself.
      if (base == entry.Digest) continue;
      const std::string baseName = ObjectFile(base);
      const std::string basePath = objects.Path() + "/" + baseName;
      ManifestPatch patch;
      patch.Base = base;
      // The key is (target, base), so a hit means the path had this very content before, as after
      // a return to an older version, or is unchanged since. The patch is taken over without
      // reading either file.
      if (const auto again = h.Patches.find({entry.Digest, base});
          again != h.Patches.end() &&
          ObjectHasSize(objects, ObjectFile(again->second.PatchDigest), again->second.PatchSize)) {
        patch = again->second;
      } else {
        if (!objects.Look(baseName)) continue;  // pruned: no desk should still hold it
        // The target is read only when a patch must really be made, and then once for all its
        // bases.
        if (!targetRead) {
          if (!ReadChecked(objects, ObjectFile(entry.Digest), entry.Digest, target)) {
            err << "vxpublish: warning: " << objects.Path() << "/" << ObjectFile(entry.Digest)
                << " changed since it was hashed; no patches for it\n";
            // Without the target no base can work, so the loop ends; patches taken over before
            // this point stay listed.
            break;
          }
          targetRead = true;
        }
        std::vector<char> baseBytes;
        if (!ReadChecked(objects, baseName, base, baseBytes)) {
          err << "vxpublish: warning: " << basePath << " is not the object its name says; no patch from it\n";
          continue;
        }
        std::vector<char> bytes;
        const PatchResult made = MakePatch(baseBytes, target, bytes);
        if (made.Outcome != PatchMaking::Made) {
          err << "vxpublish: warning: no patch for " << entry.Path << ": " << made.Text << "\n";
          continue;
        }
        // Made counts each patch compressed, including those then found not worth listing or not
        // stored, so it can exceed Listed.
        ++summary.Made;
        if (!PatchWorthListing(bytes.size(), static_cast<std::uint64_t>(entry.Size))) {
          ++summary.NotWorth;
          continue;
        }
        if (!StorePatch(objects, bytes, patch, summary.NewObjectBytes)) {
          err << "vxpublish: warning: cannot store the patch for " << entry.Path << "\n";
          continue;
        }
      }
      // New patches have passed this test already; it matters for those taken over from an earlier
      // list.
      if (!PatchWorthListing(static_cast<std::uint64_t>(patch.PatchSize),
                             static_cast<std::uint64_t>(entry.Size)))
        continue;
      entry.Patches.push_back(patch);
      ++summary.Listed;
      // Patches taken over count here as well, while NewObjectBytes grows only by what was written
      // in this run.
      summary.ListedBytes += static_cast<std::uint64_t>(patch.PatchSize);
    }
    std::sort(entry.Patches.begin(), entry.Patches.end(),
              [](const ManifestPatch& a, const ManifestPatch& b) { return a.Base < b.Base; });
  }
  return summary;
}

}  // namespace vx::publish
