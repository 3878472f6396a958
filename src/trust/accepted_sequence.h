#pragma once
// The highest manifest sequence this application folder has accepted, kept
// in the staging folder so a replayed older publication is refused. One
// line, LF-terminated:
//
//   vxupdate-accepted-sequence 20250301093000
//
// Written through a temporary file that replaces the old one in one step,
// so a crash leaves either the old or the new value, never a torn one.
// Deleting the file accepts any sequence once more (e.g. after moving to a
// new publisher whose numbers start lower); a file that cannot be read, or
// anything else at its path, refuses every list until it is repaired.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vx {

inline constexpr char kAcceptedSequenceFileName[] = "vxupdate.sequence";

// AppDir + "Update\vxupdate.sequence"; `appDir` ends in "\".
std::string AcceptedSequencePath(const std::string& appDir);

struct StoredSequence {
  enum class State {
    Missing,  // no publication accepted yet: any sequence goes
    Valid,
    Corrupt,  // unreadable, not this format, or not a file: refuses every list
  };
  State Kind = State::Missing;
  std::uint64_t Value = 0;  // when Valid
};

StoredSequence ReadAcceptedSequence(const std::string& path);
// Creates or replaces the file; false when it could not be written (the
// folder must exist).
bool WriteAcceptedSequence(const std::string& path, std::uint64_t sequence);

// The file's bytes, both ways.
std::optional<std::uint64_t> ParseAcceptedSequence(std::string_view bytes);
std::string FormatAcceptedSequence(std::uint64_t sequence);

}  // namespace vx
