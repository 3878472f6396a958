#pragma once
// Group Policy above the settings file. An administrator sets a key of the
// settings table as a registry value named SECTION.KEY ("SERVER.URL") under
//   HKLM\SOFTWARE\Policies\VxUpdate\<program>   (this program only), then
//   HKLM\SOFTWARE\Policies\VxUpdate             (every program),
// where <program> is the settings file's PROGRAMNAME, or the application
// folder's name when the file names none. The first of them holding a
// usable value wins over the settings file. Only WINDOW and RING may also
// come from the same two keys under HKCU, below the machine's keys: a user's
// policy never decides trust or where updates come from.
//
// Values are outside input: a text (REG_SZ) of at most 2,047 bytes, or a
// number (REG_DWORD) for number and flag keys. Any other type, a longer
// text, a value under HKCU for a machine-only key, or a value name that is
// no key of the table is ignored with one warning for the run log; the next
// place is then asked as if the value were missing.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings_table.h"

namespace vx {

inline constexpr char kPolicyRoot[] = "SOFTWARE\\Policies\\VxUpdate";

// The longest text a policy value may hold, as a settings file value.
inline constexpr std::size_t kMaxPolicyTextBytes = 2047;

// The registry value name of a row: "SERVER.URL".
std::string PolicyValueName(const SettingRow& row);

// True for the keys a user's policy (HKCU) may set: WINDOW and RING.
bool UserPolicyMaySet(const SettingRow& row);

// The policy key of one program: kPolicyRoot + "\" + the name; empty when
// the name cannot be a key name (empty, or holding "\" or a control byte).
std::string ProgramPolicyKey(std::string_view programName);

// The policy values that apply to one run, read once.
class SettingsPolicy final : public SettingsAbove {
 public:
  struct Value {
    std::string Text;   // as the settings file would hold it
    std::string Where;  // "HKLM\SOFTWARE\Policies\VxUpdate\Sales", for the log
  };

  SettingsPolicy() = default;

  // Reads the registry for a program: the machine's keys, then the user's.
  static SettingsPolicy Read(std::string_view programName);

  // Sets a value directly (tests, and the reading above).
  void Set(const SettingRow& row, Value value);
  void AddWarning(std::string warning) { warnings_.push_back(std::move(warning)); }

  // The value for `row`, or nullptr when policy does not set it.
  const Value* Find(const SettingRow& row) const;
  const std::string* TextFor(const SettingRow& row) const override {
    const Value* value = Find(row);
    return value == nullptr ? nullptr : &value->Text;
  }
  bool Empty() const { return values_.empty(); }
  const std::vector<std::string>& Warnings() const { return warnings_; }

 private:
  std::map<std::string, Value> values_;  // by PolicyValueName
  std::vector<std::string> warnings_;
};

}  // namespace vx
