#pragma once
// The files a publication lists, and their bytes put under objects/.
// Messages go to `err`, each starting "vxpublish: ".
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/folder_handle.h"
#include "trust/manifest.h"
#include "trust/sha256.h"

namespace vx::publish {

// One published file: its line and its name in the folder.
struct Listed {
  ManifestEntry Entry;
  std::string Relative;
};

// The files of `folder` as list lines, leaving out vxpublish's own (the
// objects, the kept publications, the list `manifestName` and its temporary
// copies, and every web.config, IIS's settings file), each put under `objects` by its SHA-256 as it is
// hashed: one read of one handle gives both the hash listed and the object's bytes, so what is listed is what
// was read. An object already there is never rewritten (a desk holding an older list may be fetching it); a
// new one is written under a temporary name and renamed, so objects/HASH is always whole. A file swapped
// since it was listed (another file, a link, a FIFO) stops it. Counts the new objects; false after a message.
// `objects` is opened (created when missing) once the folder is listed,
// and held for the patches.
bool CollectEntries(const FolderHandle& folder, const std::string& manifestName, std::vector<Listed>& listed,
                    std::optional<FolderHandle>& objects, std::size_t& added, std::ostream& err);

}  // namespace vx::publish
