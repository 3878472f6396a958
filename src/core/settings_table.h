#pragma once
// Every key of the updater's settings file, in one table: its section, name,
// kind, default and a one-line meaning. The loader reads each key through its
// row, so the default a desk takes and the default the reference page
// (docs/settings.md) shows are the same bytes; a test holds the page to this
// table in both directions.
//
// SettingsReader reads one settings file through the table, below the
// policy values when it is given them (core/settings_policy.h): a key the
// policy sets is not read from the file. It notes where each key it read came
// from (core/setting_source.h). A value that
// cannot be read (a number that is not one, not above 0 or above its largest
// value, a word that is none of the row's words) gives one warning naming the
// section, key, value and what was taken instead; the caller writes the
// warnings to the run log once it is open (core/run_log_block.h).
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/setting_source.h"

namespace vx {


// The largest values of the number keys that bound a request.
inline constexpr std::int64_t kMaxTimeoutSeconds = 3600;
inline constexpr std::int64_t kMaxRequestFloorSeconds = 86400;
inline constexpr std::int64_t kMaxListTimeoutSeconds = 3600;
inline constexpr std::int64_t kMaxMinRate = 1'000'000'000;

enum class SettingKind {
  Text,    // taken as written
  Number,  // a whole number above 0, in decimal digits; cut to the row's Max
  Word,    // one of the row's Words, in any letter case
  Flag,    // 0 or 1 (read by its leading digits, as Windows reads an INI number)
};
std::string to_string(SettingKind kind);

struct SettingRow {
  std::string_view Section;
  std::string_view Name;
  SettingKind Kind;
  // The value taken when the key is missing (and, when EmptyTakesDefault, when
  // it is empty or blank). In the settings file's code page.
  std::string_view Default;
  std::string_view Meaning;
  // An empty value (or only blanks) takes the default too; otherwise an empty
  // value stays empty.
  bool EmptyTakesDefault = false;
  std::uint64_t Max = 0;               // Number: a larger value is cut to this
  std::string_view Words = {};         // Word: the accepted words, separated by "|"
  std::string_view DefaultShown = {};  // how the reference page words the default, when not as written
};

// All rows, in the order of the reference page.
std::span<const SettingRow> SettingsTable();

// The row of `section` and `name` (matched without regard to case); throws
// std::logic_error for a key the table does not hold.
const SettingRow& SettingRowOf(std::string_view section, std::string_view name);

// The default as the reference page shows it: DefaultShown, or the default
// itself ("empty" when it is empty).
std::string ShownDefault(const SettingRow& row);

// Values set above the settings file, for the reader to take first: Group
// Policy's (core/settings_policy.h).
class SettingsAbove {
 public:
  virtual ~SettingsAbove() = default;
  // The text set for `row`, or nullptr when nothing above the file sets it.
  virtual const std::string* TextFor(const SettingRow& row) const = 0;
};

class SettingsReader {
 public:
  explicit SettingsReader(std::string file, const SettingsAbove* policy = nullptr)
      : file_(std::move(file)), policy_(policy) {}

  // Text rows (and any row read as written).
  std::string Text(std::string_view section, std::string_view name);
  // Number rows: the value, the default when missing, empty or unreadable.
  std::int64_t Number(std::string_view section, std::string_view name);
  // Word rows: the word as listed in the row (lower case), or the default.
  std::string Word(std::string_view section, std::string_view name);
  // Flag rows.
  bool Flag(std::string_view section, std::string_view name);

  // One text per value that could not be read as its row asks:
  //   [SERVER] TIMEOUT="abc" is not a number: the default 30 is taken
  const std::vector<std::string>& Warnings() const { return warnings_; }

  // Every key read so far, once, in the order first read, with its source.
  const std::vector<SettingOrigin>& Sources() const { return sources_; }

 private:
  // The value of `row` from policy or file, or `fallback` when neither has it.
  std::string Raw(const SettingRow& row, const std::string& fallback);
  void Note(const SettingRow& row, SettingSource source);
  void Warn(const SettingRow& row, const std::string& value, const std::string& why,
            const std::string& taken);

  std::string file_;
  const SettingsAbove* policy_ = nullptr;
  std::vector<std::string> warnings_;
  std::vector<SettingOrigin> sources_;
};

}  // namespace vx
