/*
 * Gathers the registry policy values that apply to one program into a map keyed by lower-case
 * section and key name. Read makes two passes, the machine's hive and then the user's; each opens
 * the keys that exist, warns about value names that can set nothing, then asks those keys in order
 * for the rows still without a value. The order of the passes and of the opened keys is therefore
 * the whole precedence rule. A rejected value becomes a warning and does not stop the search.
 */
#include "core/settings_policy.h"

#include <optional>

#include "sys/registry.h"
#include "sys/text_rules.h"

namespace vx {
namespace {

// An opened policy key and its path with the hive, for messages. OpenPlaces stores only keys that
// did open, so the other functions use Key without testing it.
struct PolicyPlace {
  std::optional<RegistryKey> Key;
  std::string Where;
};

// A registry value as the text a settings file would hold, or why it is not
// taken.
std::optional<std::string> ValueText(const SettingRow& row, const RegistryValue& value, std::string& why) {
  switch (value.Type) {
    case RegistryValue::Kind::Text:
      return value.Text;
    case RegistryValue::Kind::Number:
      // The number becomes decimal text so that SettingsReader checks it like a file value: 5000
      // for TIMEOUT passes here as "5000" and is cut to 3600 there.
      if (row.Kind == SettingKind::Number || row.Kind == SettingKind::Flag)
        return std::to_string(value.Number);
      why = "is a number (REG_DWORD) where text (REG_SZ) is expected";
      return std::nullopt;
    case RegistryValue::Kind::TooLong:
      why = "is longer than " + std::to_string(kMaxPolicyTextBytes) + " bytes";
      return std::nullopt;
    case RegistryValue::Kind::Other:
      break;
  }
  why = "is neither text (REG_SZ) nor a number (REG_DWORD)";
  return std::nullopt;
}

bool IsSettingName(std::string_view name) {
  for (const SettingRow& row : SettingsTable()) {
    if (SameNameIgnoringCase(PolicyValueName(row), name)) return true;
  }
  return false;
}

// One warning per value name of a policy key that sets nothing: a name of no
// key, or (under HKCU) a key only the machine may set.
void WarnAboutStrayNames(const PolicyPlace& place, bool user, SettingsPolicy& policy) {
  for (const std::string& name : place.Key->ValueNames()) {
    if (!IsSettingName(name)) {
      policy.AddWarning("policy " + place.Where + " value \"" + name + "\" is no setting: ignored");
      continue;
    }
    // The name has matched a table row by now, so it holds a dot and SettingRowOf cannot throw.
    const auto dot = name.find('.');
    if (user && !UserPolicyMaySet(SettingRowOf(name.substr(0, dot), name.substr(dot + 1)))) {
      policy.AddWarning("policy " + place.Where + " value \"" + name +
                        "\" may only be set by the machine's policy (HKLM): ignored");
    }
  }
}

std::vector<PolicyPlace> OpenPlaces(bool user, std::string_view programName) {
  const std::string program = ProgramPolicyKey(programName);
  const std::string root = user ? "HKCU\\" : "HKLM\\";
  std::vector<PolicyPlace> places;
  // Earlier keys win in ReadPlaces, so the program's own key must stay ahead of the shared one. An
  // unusable program name gives an empty path and leaves just the shared key.
  for (const std::string& path : {program, std::string(kPolicyRoot)}) {
    if (path.empty()) continue;
    auto key = user ? RegistryKey::OpenCurrentUser(path, RegistryView::Native)
                    : RegistryKey::OpenLocalMachine(path, RegistryView::Native);
    if (key) places.push_back(PolicyPlace{std::move(key), root + path});
  }
  return places;
}

void ReadPlaces(const std::vector<PolicyPlace>& places, bool user, SettingsPolicy& policy) {
  for (const SettingRow& row : SettingsTable()) {
    if (policy.Find(row) != nullptr || (user && !UserPolicyMaySet(row))) continue;
    const std::string name = PolicyValueName(row);
    for (const PolicyPlace& place : places) {
      const std::optional<RegistryValue> value = place.Key->ReadValue(name, kMaxPolicyTextBytes);
      if (!value) continue;
      std::string why;
      // A value that is not taken lets the loop go on: SERVER.URL stored as a number in the
      // program's key gives a warning, and a text in the shared key is then used.
      if (auto text = ValueText(row, *value, why)) {
        policy.Set(row, SettingsPolicy::Value{std::move(*text), place.Where});
        break;
      }
      policy.AddWarning("policy " + place.Where + " value \"" + name + "\" " + why + ": ignored");
    }
  }
}

}  // namespace

std::string PolicyValueName(const SettingRow& row) {
  return std::string(row.Section) + "." + std::string(row.Name);
}

bool UserPolicyMaySet(const SettingRow& row) {
  return (SameNameIgnoringCase(row.Section, "PROGRAM") && SameNameIgnoringCase(row.Name, "WINDOW")) ||
         (SameNameIgnoringCase(row.Section, "SERVER") && SameNameIgnoringCase(row.Name, "RING"));
}

std::string ProgramPolicyKey(std::string_view programName) {
  if (programName.empty() || programName.size() > 255) return {};
  for (const char c : programName) {
    // A backslash would lead to a key further down instead of one named after the program.
    if (c == '\\' || static_cast<unsigned char>(c) < 0x20) return {};
  }
  return std::string(kPolicyRoot) + "\\" + std::string(programName);
}

SettingsPolicy SettingsPolicy::Read(std::string_view programName) {
  SettingsPolicy policy;
  for (const bool user : {false, true}) {
    const std::vector<PolicyPlace> places = OpenPlaces(user, programName);
    for (const PolicyPlace& place : places) WarnAboutStrayNames(place, user, policy);
    ReadPlaces(places, user, policy);
  }
  return policy;
}

void SettingsPolicy::Set(const SettingRow& row, Value value) {
  values_[LowerCase(PolicyValueName(row))] = std::move(value);
}

const SettingsPolicy::Value* SettingsPolicy::Find(const SettingRow& row) const {
  const auto found = values_.find(LowerCase(PolicyValueName(row)));
  return found == values_.end() ? nullptr : &found->second;
}

}  // namespace vx
