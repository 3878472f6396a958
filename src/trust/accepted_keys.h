#pragma once
// What a desk keeps of the keys behind the lists it accepted: the root in
// force (after rotations) and the highest generation of a delegated key, in
// the staging folder beside the accepted sequence. LF-terminated lines:
//
//   vxupdate-accepted-keys 1
//   pinned MFkwEw...==     the settings' PUBLICKEY this record grew from
//   root MFkwEw...==       the root in force
//   generation 2           0: no delegated key accepted yet
//
// The record holds only for the root it was pinned to: a desk whose
// settings name another PUBLICKEY (an administrator replaced the settings
// after a root leaked) starts from that key, at generation 0, and the next
// accepted list writes a fresh record.
//
// Written through a temporary file that replaces the old one in one step.
// Deleting it returns the desk to its settings' key and every generation.
// A file that cannot be read, or anything else at its path, refuses every
// list until it is repaired: taking it for "nothing recorded" would undo a
// revocation or a rotation.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "trust/p256_der.h"

namespace vx {

inline constexpr char kAcceptedKeysFileName[] = "vxupdate.keys";

// AppDir + "Update\vxupdate.keys"; `appDir` ends in "\".
std::string AcceptedKeysPath(const std::string& appDir);

struct AcceptedKeys {
  P256PublicKey Pinned;
  P256PublicKey Root;
  std::uint64_t Generation = 0;
  bool operator==(const AcceptedKeys&) const = default;
};

struct StoredKeys {
  enum class State {
    Missing,  // nothing recorded: the settings' key, any generation
    Valid,
    Corrupt,  // unreadable, not this format, or not a file: refuses every list
  };
  State Kind = State::Missing;
  AcceptedKeys Value;  // when Valid

  // What holds for a desk whose settings name `pinned`: the record when it
  // grew from that key, else the key itself at generation 0.
  AcceptedKeys For(const P256PublicKey& pinned) const;
};

StoredKeys ReadAcceptedKeys(const std::string& path);
// Creates or replaces the file; false when it could not be written (the
// folder must exist).
bool WriteAcceptedKeys(const std::string& path, const AcceptedKeys& keys);

// The file's bytes, both ways.
std::optional<AcceptedKeys> ParseAcceptedKeys(std::string_view bytes);
std::string FormatAcceptedKeys(const AcceptedKeys& keys);

}  // namespace vx
