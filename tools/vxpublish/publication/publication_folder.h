#pragma once
// The server folder as vxpublish keeps it (trust/server_layout.h names its
// files), and the steps its commands share to publish a list in it:
//
//   FOLDER/objects/SHA256                  every published file's bytes, by hash
//   FOLDER/publications/SEQUENCE.manifest  every list signed, kept
//   FOLDER/MANIFEST                        the list desks read (vxupdate.manifest)
//
// Messages go to `err`, each starting "vxpublish: ".
#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>

#include "keys/signing_key.h"
#include "platform/folder_handle.h"
#include "sys/file_time.h"
#include "trust/manifest.h"
#include "trust/server_layout.h"

namespace vx::publish {

inline constexpr FileTime kTicksPerDay = 86400 * kTicksPerSecond;
// A list's expiry, in days from its signing, when none is given, and at most.
inline constexpr int kDefaultExpiryDays = 30;
inline constexpr int kMaxExpiryDays = 3650;

// The names in publications/ that read like kept publications (their file
// names only), by the sequence their names say; nothing opened or checked
// (kept_publications.h does that).
std::map<std::uint64_t, std::string> KeptPublicationFiles(const FolderHandle& folder);

// The UTC time as the decimal yyyymmddhhmmss: grows with every publication
// made at least a second after the last, with no state kept anywhere.
std::uint64_t SequenceFromTime(FileTime nowUtc);
// The sequence of a publication that names none: the time's, or one more than
// the folder's current manifest when that is already as high (a publication
// made with an explicit --sequence, or a publisher's clock set back).
std::uint64_t DefaultSequence(FileTime nowUtc, std::optional<std::uint64_t> previous);

// Writes `bytes` under a temporary name in `folder` and renames it over
// `name` in one step: a desk reading it meanwhile gets the old list or the new one.
bool ReplaceAtomically(const FolderHandle& folder, const std::string& name, const std::string& bytes,
                       std::ostream& err);

// `list` as signed text, checked before anything is written: the whole text
// reads back as `list` and its signature line verifies with the key's own
// public point. nullopt after a message.
std::optional<std::string> SignChecked(const Manifest& list, const SigningKey& key, std::ostream& err);

// Keeps the signed `text` of publication `sequence` as
// publications/SEQUENCE.manifest, then renames it into place as
// `manifestName`, each through the handle of its folder: the kept copy's
// path, or nullopt after a message.
std::optional<std::string> KeepAndPutInPlace(const FolderHandle& folder, const std::string& manifestName,
                                             std::uint64_t sequence, const std::string& text,
                                             std::ostream& err);

}  // namespace vx::publish
