#pragma once
// The server folder as vxpublish keeps it, and the steps its commands share:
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

#include "signing_key.h"
#include "sys/file_time.h"
#include "trust/manifest.h"

namespace vx::publish {

inline constexpr char kObjectsFolder[] = "objects";
inline constexpr char kPublicationsFolder[] = "publications";
inline constexpr char kPublicationSuffix[] = ".manifest";
inline constexpr FileTime kTicksPerDay = 86400 * kTicksPerSecond;

// `folder` and `name` with the system's separator between them.
std::string Join(const std::string& folder, const std::string& name);

// The private key of a PEM file; nullopt after a message.
std::optional<SigningKey> LoadKey(const std::string& path, std::ostream& err);

// A decimal number of at most `max`, digits only.
bool ParseNumber(const std::string& text, std::uint64_t max, std::uint64_t& value);

// The sequences of the publications kept in publications/, by file name.
std::map<std::uint64_t, std::string> KeptPublications(const std::string& folder);

// Writes `bytes` under a temporary name and renames it over `path` in one
// step: a desk reading `path` meanwhile gets the old list or the new one.
bool ReplaceAtomically(const std::string& path, const std::string& bytes, std::ostream& err);

// `list` as signed text, checked before anything is written: the whole text
// reads back as `list` and its signature line verifies with the key's own
// public point. nullopt after a message.
std::optional<std::string> SignChecked(const Manifest& list, const SigningKey& key, std::ostream& err);

// Keeps the signed `text` of publication `sequence` as
// publications/SEQUENCE.manifest, then renames it into place as
// `manifestPath`: the kept copy's path, or nullopt after a message.
std::optional<std::string> KeepAndPutInPlace(const std::string& folder, const std::string& manifestPath,
                                             std::uint64_t sequence, const std::string& text,
                                             std::ostream& err);

}  // namespace vx::publish
