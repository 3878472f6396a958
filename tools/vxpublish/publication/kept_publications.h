#pragma once
// The publications kept in publications/ (trust/server_layout.h), as the
// commands may use them: for the next sequence, the stable set of a staged
// release, the bases of patches and prune's window. Uploaders and build jobs
// write the same folder, so a kept list is as hostile as a server's reply:
// each goes through the one check of a signed list (trust/signed_list.h)
// with the publisher's key, and is used only when its signature holds, it
// reads as a list of the folder's scope, the sequence inside is the one its
// file name says, below kSequenceLimit and not above the current list's.
// Each that fails is named in one warning with the reason and left alone:
// never trusted, and never removed.
#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>

#include "platform/folder_handle.h"
#include "trust/manifest.h"
#include "trust/p256_der.h"

namespace vx::publish {

// Every sequence vxpublish signs or takes from the folder is below 10^15: far
// above the UTC time as yyyymmddhhmmss, and far below the largest number a
// desk can hold, so no planted or mistyped number can use up the sequences.
inline constexpr std::uint64_t kSequenceLimit = 1'000'000'000'000'000;
inline constexpr char kSequenceLimitText[] = "10^15";

struct KeptPublication {
  std::string Path;  // for messages
  std::string Name;  // its file name in publications/
  Manifest List;
};
using KeptLists = std::map<std::uint64_t, KeptPublication>;

struct KeptCheck {
  const P256PublicKey* Key = nullptr;  // null: no list holds
  // The folder's scope; nullopt takes each list's own (a folder whose
  // current list is missing).
  std::optional<std::string> Scope;
  // The current list's sequence, when it verified: nothing kept is newer.
  std::optional<std::uint64_t> Current;
};

// The kept publications that pass the check, by sequence; warnings to `err`.
// Each is read through the folder's handle (platform/folder_handle.h).
KeptLists VerifiedKeptLists(const FolderHandle& folder, const KeptCheck& check, std::ostream& err);

// The list `relative` beneath `folder` checked the same way (signature,
// readable, scope, below kSequenceLimit); nullopt with `reason` when it fails.
std::optional<Manifest> VerifiedList(const FolderHandle& folder, const std::string& relative,
                                     const P256PublicKey& key, const std::optional<std::string>& scope,
                                     std::string& reason);

// The list `relative` beneath `folder` read whole through the folder's
// handle, at most a list's size; nullopt with `reason`.
std::optional<std::string> ReadListText(const FolderHandle& folder, const std::string& relative,
                                        std::string& reason);

}  // namespace vx::publish
