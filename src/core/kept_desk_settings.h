#pragma once
// What a desk keeps of its own settings file when a published one replaces
// it: [SERVER] RING (the desk's place in a staged release) and every key that
// policy set for this run (core/settings_policy.h), so a published file never
// overwrites what the administrator decided per desk or by policy. The
// staged copy is rewritten with the desk's values before it is put in place,
// keeping its last-write time, so the next check finds it current.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/run_settings.h"

namespace vx {

// One key the desk keeps, with its own value; nullopt: the desk's file does
// not hold the key, and the kept file will not either.
struct KeptSetting {
  std::string Section;
  std::string Name;
  std::optional<std::string> Value;
};

// `published` with each kept key as the desk has it. A key's first line in
// the first section of that name gets the desk's value and later lines of
// the same key in that section go; a key the section lacks is added at its
// end, a section the file lacks at the file's end. Section and key names
// match without regard to case, as the system reads them; the file's own
// line ends (CR LF or LF) are kept.
std::string WithKeptSettings(std::string_view published, const std::vector<KeptSetting>& kept);

// RING and the keys policy set this run, each with the desk's value as its
// settings file holds it now.
std::vector<KeptSetting> DeskSettingsToKeep(const RunSettings& settings);

// Rewrites the staged copy of the desk's settings file (Update\<own>.ini)
// with the kept keys, through a partial copy renamed over it, so an
// interruption leaves the old or the new staged copy whole. Writes one run
// log line either way; false when the staged copy could not be rewritten
// (then it is deleted, so the desk's file is not replaced by it).
bool KeepDeskSettingsInStagedCopy(const RunSettings& settings);

}  // namespace vx
