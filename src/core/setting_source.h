#pragma once
// Where one setting of a run came from: a Group Policy value in the
// registry, the settings file, or the settings table's default. The run log
// names it for every key, so an administrator sees which lever decided.
#include <string>

namespace vx {

enum class SettingSource { Default, Ini, Policy };

// "default", "ini", "policy": the words of the run log's settings line.
std::string to_string(SettingSource source);

// One key of the table ("SERVER.URL") and where its value came from.
struct SettingOrigin {
  std::string Key;
  SettingSource Source = SettingSource::Default;
};

}  // namespace vx
