#pragma once
// What the desk's report needs to remember between runs, kept in the
// staging folder beside the accepted sequence: how the last run ended, the
// bucket this desk drew in the last staged release, and the publication it
// holds. Four LF-terminated lines:
//
//   vxupdate-desk 1
//   last installed
//   bucket 4821          ("bucket -" when the last list had no rollout)
//   held 20250301093000  ("held -" before a run took a publication whole)
//
// The publication held is not always the accepted one: a desk that a staged
// release leaves on the stable set accepts the new list but still holds
// the files of the one before.
//
// Written through a temporary file that replaces the old one in one step.
// A missing or unreadable file reads as no run recorded: the report says
// last=none and never stops a run.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/desk_report.h"

namespace vx {

inline constexpr char kDeskStateFileName[] = "vxupdate.desk";

// AppDir + "Update\vxupdate.desk"; `appDir` ends in "\".
std::string DeskStatePath(const std::string& appDir);

struct DeskState {
  DeskOutcome Last = DeskOutcome::None;
  std::optional<int> Bucket;
  std::optional<std::uint64_t> Held;
};

DeskState ReadDeskState(const std::string& path);
// False when it could not be written (the folder must exist).
bool WriteDeskState(const std::string& path, const DeskState& state);

// The file's bytes, both ways.
std::optional<DeskState> ParseDeskState(std::string_view bytes);
std::string FormatDeskState(const DeskState& state);

}  // namespace vx
