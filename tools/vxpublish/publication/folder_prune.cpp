#include "publication/folder_prune.h"

#include <set>
#include <vector>

#include "platform/folder_path.h"
#include "publication/kept_publications.h"
#include "sys/files.h"
#include "sys/number_text.h"
#include "trust/manifest.h"

namespace vx::publish {
namespace {

// An object's name: 64 lower-case hex digits, nothing else.
bool IsObjectName(const std::string& name) { return name.size() == 64 && IsLowerHexText(name); }

}  // namespace

int RunPrune(const PruneRequest& request, std::ostream& out, std::ostream& err) {
  // Every list that may still be served must keep its objects: the current
  // one and the newest `Keep` kept publications that verify with the key. A
  // current list that does not verify stops the prune before anything is
  // removed; a kept one that does not is named, counts for nothing and stays.
  std::set<std::string> needed;
  const auto addList = [&](const Manifest& list) {
    for (const ManifestEntry& entry : list.Entries) {
      needed.insert(DigestHex(entry.Digest));
      for (const ManifestPatch& patch : entry.Patches) needed.insert(DigestHex(patch.PatchDigest));
    }
    for (const ManifestEntry& entry : list.StableEntries) needed.insert(DigestHex(entry.Digest));
  };
  const std::string manifestPath = Join(request.Folder, request.ManifestName);
  KeptCheck check{&request.Key, std::nullopt, std::nullopt};
  if (FileExists(manifestPath)) {
    std::string reason;
    const auto current = VerifiedList(manifestPath, request.Key, std::nullopt, reason);
    if (!current) {
      err << "vxpublish: " << manifestPath << " is refused (" << reason << "); nothing is removed\n";
      return 1;
    }
    addList(*current);
    check.Scope = current->Scope;
    check.Current = current->Sequence;
  }
  const KeptLists kept = VerifiedKeptLists(request.Folder, check, err);
  std::vector<std::string> dropped;
  std::size_t keptCount = 0;
  for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
    if (keptCount < request.Keep) {
      addList(it->second.List);
      ++keptCount;
    } else {
      dropped.push_back(it->second.Path);
    }
  }
  const std::string objects = Join(request.Folder, kObjectsFolder);
  std::size_t removed = 0;
  std::int64_t freed = 0;
  for (const std::string& name : FileNamesIn(objects)) {
    if (!IsObjectName(name) || needed.count(name) != 0) continue;
    const std::string path = Join(objects, name);
    const auto facts = LookUpPath(path);
    if (!DeleteFileAt(path)) {
      err << "vxpublish: cannot remove " << path << "\n";
      return 1;
    }
    ++removed;
    if (facts) freed += facts->Size;
  }
  for (const std::string& path : dropped) {
    if (!DeleteFileAt(path)) err << "vxpublish: warning: cannot remove " << path << "\n";
  }
  out << "removed " << removed << " objects (" << freed << " bytes) and " << dropped.size()
      << " older publication lists; kept " << keptCount << " publications and the objects of "
      << request.ManifestName << "\n";
  return 0;
}

}  // namespace vx::publish
