#pragma once
// The publisher's own record of what it signed, kept beside the key
// (KEY.state) or where --state says: never in the server folder, which
// uploaders and build jobs write too. Per scope it holds the last sequence
// signed, the SHA-256 of the list text last written there, and the files of
// the last full release (the stable set of a staged release). sign and renew
// take the next sequence and the stable set from it, so deleting or
// replacing lists in the folder can neither lower the one nor change the
// other; a folder whose current list is not the one last written is refused
// until a person looks and adopts it (--adopt).
//
// The file is text, a line per scope and a line per file of its stable set:
//   vxpublish-record 1
//   scope SCOPE SEQUENCE LIST-SHA256 STABLE-SEQUENCE
//   stable SCOPE PATH SIZE TIME SHA256
// (STABLE-SEQUENCE 0: no full release yet; PATH and TIME as in a list's
// file line). Written under a new name and renamed over the old in one
// step, readable by its owner only.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "trust/manifest.h"

namespace vx::publish {

struct ScopeRecord {
  std::uint64_t Sequence = 0;         // the last sequence signed
  std::string ListDigest;             // hex SHA-256 of the list text last written
  std::uint64_t StableSequence = 0;   // the last full release, 0 for none
  std::vector<ManifestEntry> Stable;  // its files (no patches)
};
using PublisherRecord = std::map<std::string, ScopeRecord>;  // by scope

// KEYPATH.state.
std::string DefaultRecordPath(const std::string& keyPath);

// The record at `path`; empty when there is no file; nullopt and `error`
// when it cannot be read or is damaged (never taken as empty: that would
// forget the sequence).
std::optional<PublisherRecord> ReadRecord(const std::string& path, std::string& error);

bool WriteRecord(const std::string& path, const PublisherRecord& record, std::string& error);

// Hex SHA-256 of a list's text, as the record keeps it.
std::string ListDigestOf(const std::string& text);

}  // namespace vx::publish
