#include "publication/folder_prune.h"

#include <set>
#include <vector>

#include "platform/folder_path.h"
#include "publication/publication_folder.h"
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
  // one and the newest `Keep` kept publications. A list that cannot be read
  // stops the prune before anything is removed.
  std::set<std::string> needed;
  std::vector<std::string> readable;
  const auto addList = [&](const std::string& path) {
    const auto bytes = ReadWholeFile(path);
    const ManifestParse parsed = bytes ? ParseManifest(*bytes) : ManifestParse{};
    if (!bytes || !parsed.Ok()) {
      err << "vxpublish: " << path << " cannot be read ("
          << (bytes ? parsed.Detail : std::string("read error")) << "); nothing is removed\n";
      return false;
    }
    for (const ManifestEntry& entry : parsed.Value.Entries) {
      needed.insert(DigestHex(entry.Digest));
      for (const ManifestPatch& patch : entry.Patches) needed.insert(DigestHex(patch.PatchDigest));
    }
    for (const ManifestEntry& entry : parsed.Value.StableEntries) needed.insert(DigestHex(entry.Digest));
    return true;
  };
  const std::string manifestPath = Join(request.Folder, request.ManifestName);
  if (FileExists(manifestPath) && !addList(manifestPath)) return 1;
  const auto kept = KeptPublications(request.Folder);
  std::vector<std::string> dropped;
  std::size_t keptCount = 0;
  for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
    if (keptCount < request.Keep) {
      if (!addList(it->second)) return 1;
      ++keptCount;
    } else {
      dropped.push_back(it->second);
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
