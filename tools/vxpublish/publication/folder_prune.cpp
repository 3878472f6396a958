#include "publication/folder_prune.h"

#include <set>
#include <vector>

#include "platform/folder_handle.h"
#include "platform/folder_path.h"
#include "publication/kept_publications.h"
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
  std::string error;
  const auto folder = FolderHandle::OpenTop(request.Folder, error);
  if (!folder) {
    err << "vxpublish: " << error << "; nothing is removed\n";
    return 1;
  }
  const std::string manifestPath = Join(request.Folder, request.ManifestName);
  KeptCheck check{&request.Key, std::nullopt, std::nullopt};
  if (folder->Look(request.ManifestName)) {
    std::string reason;
    const auto current = VerifiedList(*folder, request.ManifestName, request.Key, std::nullopt, reason);
    if (!current) {
      err << "vxpublish: " << manifestPath << " is refused (" << reason << "); nothing is removed\n";
      return 1;
    }
    addList(*current);
    check.Scope = current->Scope;
    check.Current = current->Sequence;
  }
  const KeptLists kept = VerifiedKeptLists(*folder, check, err);
  std::vector<const KeptPublication*> dropped;
  std::size_t keptCount = 0;
  for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
    if (keptCount < request.Keep) {
      addList(it->second.List);
      ++keptCount;
    } else {
      dropped.push_back(&it->second);
    }
  }
  // Deletes go through the handles of objects/ and publications/, each
  // opened once: a link put at either name meanwhile leads nowhere.
  std::optional<FolderHandle> objects;
  if (folder->Look(kObjectsFolder)) {
    objects = folder->Folder(kObjectsFolder, false, error);
    if (!objects) {
      err << "vxpublish: " << error << "; nothing is removed\n";
      return 1;
    }
  }
  std::optional<FolderHandle> publications;
  if (!dropped.empty()) {
    publications = folder->Folder(kPublicationsFolder, false, error);
    if (!publications) {
      err << "vxpublish: " << error << "; nothing is removed\n";
      return 1;
    }
  }
  // The moment before the deletes: a test swaps folders here.
  PauseForTest("prune-chosen");
  std::size_t removed = 0;
  std::int64_t freed = 0;
  std::vector<FolderEntry> entries;
  if (objects && !objects->Entries(entries, error)) {
    err << "vxpublish: " << error << "\n";
    return 1;
  }
  for (const FolderEntry& entry : entries) {
    if (entry.Facts.Kind != EntryKind::File || !IsObjectName(entry.Name) || needed.count(entry.Name) != 0)
      continue;
    if (!objects->Delete(entry.Name, error)) {
      err << "vxpublish: " << error << "\n";
      return 1;
    }
    ++removed;
    freed += entry.Facts.Size;
  }
  for (const KeptPublication* publication : dropped) {
    if (!publications->Delete(publication->Name, error)) err << "vxpublish: warning: " << error << "\n";
  }
  out << "removed " << removed << " objects (" << freed << " bytes) and " << dropped.size()
      << " older publication lists; kept " << keptCount << " publications and the objects of "
      << request.ManifestName << "\n";
  return 0;
}

}  // namespace vx::publish
