#pragma once
// The files a publication lists, and their bytes put under objects/.
// Messages go to `err`, each starting "vxpublish: ".
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "trust/manifest.h"
#include "trust/sha256.h"

namespace vx::publish {

// One published file: its line and where its bytes are.
struct Listed {
  ManifestEntry Entry;
  std::string FullPath;
};

// The files of `folder` as list lines, leaving out vxpublish's own (the
// objects, the kept publications, the list `manifestName` and its temporary
// copies) and every web.config, IIS's settings file; false after a message.
bool CollectEntries(const std::string& folder, const std::string& manifestName, std::vector<Listed>& listed,
                    std::ostream& err);

// Puts every listed file's bytes under objects/ by their SHA-256. An object
// already there is never rewritten: a desk holding an older list may be
// fetching it. A new one is copied under a temporary name, checked, and
// then renamed, so objects/HASH is always whole. Counts the new ones.
bool StoreObjects(const std::string& folder, const std::vector<Listed>& listed, std::size_t& added,
                  std::ostream& err);

// Copies `from` to the new file `to` and checks that the copy's bytes have
// `digest`: an object is only ever the bytes that were listed.
bool CopyVerified(const std::string& from, const std::string& to, std::int64_t size,
                  const Sha256Digest& digest, std::string& error);

}  // namespace vx::publish
