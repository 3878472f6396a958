#pragma once
// The server folder as desks read it and vxpublish writes it; the one place
// that names its files:
//
//   FOLDER/vxupdate.manifest               the signed list (its name may be set)
//   FOLDER/vxupdate.manifest.sig           format 1 only: the list's signature
//   FOLDER/objects/SHA256                  format 2: every listed file and patch, by hash
//   FOLDER/publications/SEQUENCE.manifest  every list signed, kept (vxpublish's own)
//
// URLs are built on a server folder's base, which ends in "/".
#include <cstddef>
#include <string>

#include "trust/sha256.h"

namespace vx {

inline constexpr char kDefaultManifestName[] = "vxupdate.manifest";
// A format-1 list's signature is the file of the list's name plus this.
inline constexpr char kSignatureFileSuffix[] = ".sig";
// The largest signature file read; a DER P-256 signature is at most 72 bytes.
inline constexpr std::size_t kMaxSignatureBytes = 1024;

inline constexpr char kObjectsFolder[] = "objects";
inline constexpr char kPublicationsFolder[] = "publications";
inline constexpr char kPublicationSuffix[] = ".manifest";

// The path of an object below the server folder: "objects/" + the SHA-256
// in lower-case hex, so every version of a file has a name of its own.
std::string ObjectPath(const Sha256Digest& digest);

// The URL of that object below the server folder `base` (ending in "/").
std::string ObjectUrl(const std::string& base, const Sha256Digest& digest);

}  // namespace vx
