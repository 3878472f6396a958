/*
 * Holds the table of settings keys and turns raw text into typed values by the rules of each key's
 * row. A typed read finds its row, gets the text through Raw (policy first, then the file), checks
 * it, and falls back to the row's default or limit. Raw notes where the text came from; a typed
 * read that finds it blank changes that note to the default, and one that rejects it adds a
 * warning. The rows are constants, while a reader gathers notes and warnings as it goes, so both
 * are complete only after the last read.
 */
#include "core/settings_table.h"

#include <algorithm>
#include <array>
#include <optional>
#include <stdexcept>

#include "core/run_settings.h"
#include "core/texts.h"
#include "sys/ini_file.h"
#include "sys/number_text.h"
#include "sys/text_rules.h"

namespace vx {
namespace {

// Values are cut to 2,047 bytes.
constexpr std::size_t kValueBufferSize = 2048;

// Fills the fields shared by all kinds. The rest keep the struct's defaults, so a builder whose
// kind needs EmptyTakesDefault, Max or Words has to set them itself.
constexpr SettingRow Row(std::string_view section, std::string_view name, SettingKind kind,
                         std::string_view fallback, std::string_view meaning) {
  SettingRow row{};
  row.Section = section;
  row.Name = name;
  row.Kind = kind;
  row.Default = fallback;
  row.Meaning = meaning;
  return row;
}

// One builder per kind keeps each row to what matters for it.
constexpr SettingRow Text(std::string_view section, std::string_view name, std::string_view fallback,
                          std::string_view meaning, bool emptyTakesDefault = false) {
  SettingRow row = Row(section, name, SettingKind::Text, fallback, meaning);
  row.EmptyTakesDefault = emptyTakesDefault;
  return row;
}
// The fallback must be decimal digits, because SettingsReader::Number parses it without testing
// the result. A larger value than max is replaced by max, not by the fallback.
constexpr SettingRow Number(std::string_view section, std::string_view name, std::string_view fallback,
                            std::int64_t max, std::string_view meaning) {
  SettingRow row = Row(section, name, SettingKind::Number, fallback, meaning);
  row.EmptyTakesDefault = true;
  row.Max = static_cast<std::uint64_t>(max);
  return row;
}
// The words must be in lower case, since the reader lowers the value before an exact comparison.
// The fallback is returned unchecked, so it has to be one of them.
constexpr SettingRow Word(std::string_view section, std::string_view name, std::string_view fallback,
                          std::string_view words, std::string_view meaning) {
  SettingRow row = Row(section, name, SettingKind::Word, fallback, meaning);
  row.EmptyTakesDefault = true;
  row.Words = words;
  return row;
}
constexpr SettingRow Flag(std::string_view section, std::string_view name, std::string_view fallback,
                          std::string_view meaning) {
  SettingRow row = Row(section, name, SettingKind::Flag, fallback, meaning);
  row.EmptyTakesDefault = true;
  return row;
}
// Changes only what ShownDefault returns. The readers still take Default, which for the title is a
// string of code page 949 bytes.
constexpr SettingRow Shown(SettingRow row, std::string_view shown) {
  row.DefaultShown = shown;
  return row;
}

// SettingsPolicy::Read goes through these rows too, so a row added here can at once be set from
// HKLM, and from HKCU only if UserPolicyMaySet names it. Section and name together must be unique
// without regard to case, because SettingRowOf stops at the first match.
constexpr std::array kRows{
    Shown(Text("PROGRAM", "PROGRAMNAME", texts::korean::kApplicationTitle,
               "The window's caption and the caption of most of the run's boxes."),
          "the fixed title"),
    Text("PROGRAM", "MAINPROGRAM", "",
         "The main program, a name in the updater's folder; empty: nothing is checked."),
    Text("PROGRAM", "PARAM", "",
         "Added to the main program's command line unless the updater got arguments."),
    Word("PROGRAM", "WINDOW", "always", "always|work",
         "always: the window at every start; work: only when there is something to show."),
    Word("PROGRAM", "LANGUAGE", "ko", "ko|en",
         "The language of the window and the boxes: ko (Korean) or en (English)."),
    Shown(Text("PROGRAM", "CONTACT", "",
               "Who to ask, named in the box shown when the server cannot be reached.", true),
          "the fixed contact"),
    Word("PROGRAM", "EVENTLOG", "trouble", "trouble|all",
         "trouble: an Application event for a run that ends in trouble; all: for every run."),
    Text("SERVER", "URL", "", "The server folder (http:// or https://); empty: no request is sent."),
    Text("SERVER", "MIRRORS", "",
         "Further server folders, separated by blanks, tried after URL in order; all of URL's scheme."),
    Text("SERVER", "PROXY", "", "Empty: the user's Windows proxy; none: direct; host:port: that proxy."),
    Text("SERVER", "CAFILE", "",
         "A PEM file beside the updater whose certificates are trusted roots for https."),
    Word("SERVER", "REVOCATION", "soft", "soft|strict",
         "soft: a certificate whose revocation cannot be checked is accepted; strict: refused."),
    Word("SERVER", "PROXYSIGNIN", "named", "named|any",
         "named: proxy sign-in only to a proxy the administrator named; any: to a detected one too."),
    Text("SERVER", "PUBLICKEY", "", "The publisher's public key; set: only a signed list is trusted."),
    Text("SERVER", "MANIFEST", kDefaultManifestName, "The signed list's file name in the server folder.",
         true),
    Text("SERVER", "SCOPE", "",
         "The server folder the signed list must be signed for; empty: the last folder of URL."),
    Text("SERVER", "RING", "", "A staged release's ring: early, late, or empty for the desk's bucket."),
    Word("SERVER", "REPORT", "on", "on|off", "off sends no VxUpdate-Desk report header."),
    Text("SERVER", "TEXEFILEEXT", ".txt.ini", "Extensions fetched in text mode (line ends made CR LF)."),
    Flag("SERVER", "REBOOTWHENSELFUPDATE", "1", "Read for compatibility; it changes nothing."),
    Number("SERVER", "TIMEOUT", "30", kMaxTimeoutSeconds,
           "Seconds of silence, or of a connection attempt, before a request fails."),
    Number("SERVER", "REQUESTFLOOR", "60", kMaxRequestFloorSeconds,
           "Seconds every request may take, beyond which MINRATE must be kept."),
    Number("SERVER", "MINRATE", "4096", kMaxMinRate,
           "Bytes per second a transfer must average beyond REQUESTFLOOR."),
    Number("SERVER", "LISTTIMEOUT", "60", kMaxListTimeoutSeconds,
           "Seconds a request for the signed list may take in all, however slowly it arrives."),
    Text("DB", "DEFNAME", "",
         "The database alias added to TNSNames.ora; empty, and none in Main.ini: no Oracle step."),
    Text("DB", "IP", "", "Host of the database listener."),
    Text("DB", "Port", "1521", "Port of the database listener."),
    Text("DB", "SID", "", "System identifier of the database."),
    Word("LOG", "LEVEL", "normal", "off|normal|debug",
         "The run log: off, normal (one line per event) or debug (and every reply's head)."),
};

// Compares word with each part between bars. For "off|normal|debug" and "normal", the first part
// ends at 3, at becomes 4, the next bar is at 10 and the part matches. After the last part no bar
// is found, so end is the size, 16, and at becomes 17, which ends the loop.
bool IsOneOfWords(std::string_view words, std::string_view word) {
  std::size_t at = 0;
  while (at <= words.size()) {
    const std::size_t end = std::min(words.find('|', at), words.size());
    if (words.substr(at, end - at) == word) return true;
    at = end + 1;
  }
  return false;
}

}  // namespace

std::string to_string(SettingKind kind) {
  switch (kind) {
    case SettingKind::Text:
      return "text";
    case SettingKind::Number:
      return "number";
    case SettingKind::Word:
      return "word";
    case SettingKind::Flag:
      return "flag";
  }
  return "unknown";
}

std::span<const SettingRow> SettingsTable() { return kRows; }

// The reference points into the constant table and stays valid for the whole run, so callers may
// keep it.
const SettingRow& SettingRowOf(std::string_view section, std::string_view name) {
  for (const SettingRow& row : kRows) {
    if (SameNameIgnoringCase(row.Section, section) && SameNameIgnoringCase(row.Name, name)) return row;
  }
  throw std::logic_error("no settings row for [" + std::string(section) + "] " + std::string(name));
}

std::string ShownDefault(const SettingRow& row) {
  if (!row.DefaultShown.empty()) return std::string(row.DefaultShown);
  return row.Default.empty() ? std::string("empty") : std::string(row.Default);
}

std::string to_string(SettingSource source) {
  switch (source) {
    case SettingSource::Policy:
      return "policy";
    case SettingSource::Ini:
      return "ini";
    case SettingSource::Default:
      break;
  }
  return "default";
}

// Keeps one entry per key: a second note replaces the source and leaves the position. This lets a
// typed read correct the note Raw has just made, as when the file holds only blanks for TIMEOUT
// and the default is used.
void SettingsReader::Note(const SettingRow& row, SettingSource source) {
  const std::string key = std::string(row.Section) + "." + std::string(row.Name);
  for (SettingOrigin& origin : sources_) {
    if (origin.Key == key) {
      origin.Source = source;
      return;
    }
  }
  sources_.push_back(SettingOrigin{key, source});
}

// A policy text ends the search even when it is empty, so the file's value for that key is then
// not consulted. It is returned uncut; SettingsPolicy::Read applies its own limit of 2,047 bytes.
std::string SettingsReader::Raw(const SettingRow& row, const std::string& fallback) {
  if (policy_ != nullptr) {
    if (const std::string* value = policy_->TextFor(row)) {
      Note(row, SettingSource::Policy);
      return *value;
    }
  }
  // No value the file can hold: values are cut to fewer bytes than this.
  static const std::string missing(kValueBufferSize + 1, '\x01');
  // The marker, 2,049 bytes long, is handed over as the default so that a missing key differs from
  // an empty one. The limit of 4,096 leaves room for it to come back whole; cut short, it would no
  // longer equal missing and would pass for a value.
  std::string value =
      ReadIniString(file_, std::string(row.Section), std::string(row.Name), missing, kValueBufferSize * 2);
  if (value == missing) {
    Note(row, SettingSource::Default);
    return fallback;
  }
  if (value.size() > kValueBufferSize - 1) value.resize(kValueBufferSize - 1);
  Note(row, SettingSource::Ini);
  return value;
}

// Records the value untrimmed, with what replaced it. The source noted by Raw stays, so a rejected
// file value is still listed as coming from the file.
void SettingsReader::Warn(const SettingRow& row, const std::string& value, const std::string& why,
                          const std::string& taken) {
  const bool fromPolicy = policy_ != nullptr && policy_->TextFor(row) != nullptr;
  warnings_.push_back("[" + std::string(row.Section) + "] " + std::string(row.Name) + "=\"" + value + "\" " +
                      (fromPolicy ? "(policy) " : "") + why + ": " + taken + " is taken");
}

std::string SettingsReader::Text(std::string_view section, std::string_view name) {
  const SettingRow& row = SettingRowOf(section, name);
  if (!row.EmptyTakesDefault) return Raw(row, std::string(row.Default));
  const std::string value = Raw(row, "");
  // Blanks are trimmed just for this test; a value with other text is returned with its blanks.
  if (!TrimBytes(value, " \t").empty()) return value;
  Note(row, SettingSource::Default);
  return std::string(row.Default);
}

std::int64_t SettingsReader::Number(std::string_view section, std::string_view name) {
  const SettingRow& row = SettingRowOf(section, name);
  const auto fallback = static_cast<std::int64_t>(*ParseDecimal(row.Default));
  const std::string value = Raw(row, "");
  const std::string_view digits = TrimBytes(value, " \t");
  if (digits.empty()) {
    Note(row, SettingSource::Default);
    return fallback;
  }
  const std::string taken = "the default " + std::string(row.Default);
  // This test comes first so that a failed ParseDecimal below can only mean a number that is too
  // large: TIMEOUT=abc gives 30, TIMEOUT=5000 gives 3600, each with a warning.
  if (!IsDecimalText(digits)) {
    Warn(row, value, "is not a whole number", taken);
    return fallback;
  }
  // Past any integer, or past the row's largest value: that largest value.
  const std::optional<std::uint64_t> number = ParseDecimal(digits, row.Max);
  if (!number) {
    Warn(row, value, "is above " + std::to_string(row.Max), "the largest value " + std::to_string(row.Max));
    return static_cast<std::int64_t>(row.Max);
  }
  // ParseDecimal is given an upper limit only, so zero has to be refused here: TIMEOUT=0 gives 30.
  if (*number == 0) {
    Warn(row, value, "is not above 0", taken);
    return fallback;
  }
  return static_cast<std::int64_t>(*number);
}

std::string SettingsReader::Word(std::string_view section, std::string_view name) {
  const SettingRow& row = SettingRowOf(section, name);
  const std::string value = Raw(row, "");
  // For WINDOW, " Work " becomes "work" and matches. The lowered form is also what the caller
  // gets, so it can be compared with the table's spelling.
  const std::string word = LowerCase(TrimBytes(value, " \t"));
  if (word.empty()) {
    Note(row, SettingSource::Default);
    return std::string(row.Default);
  }
  if (IsOneOfWords(row.Words, word)) return word;
  Warn(row, value, "is none of " + std::string(row.Words), "the default " + std::string(row.Default));
  return std::string(row.Default);
}

bool SettingsReader::Flag(std::string_view section, std::string_view name) {
  const SettingRow& row = SettingRowOf(section, name);
  const std::string value = Raw(row, "");
  const std::string_view text = TrimBytes(value, " \t");
  if (text.empty()) {
    Note(row, SettingSource::Default);
    return row.Default == "1";
  }
  // Read as Windows reads a number from an INI file: its leading digits,
  // none counting as 0; only 1 is on.
  const std::string_view digits = text.substr(0, std::min(text.find_first_not_of("0123456789"), text.size()));
  const bool on = ParseDecimal(digits).value_or(0) == 1;
  // The warning looks at the whole text, not at the leading digits: "01" and "1x" turn the flag on
  // with a warning, "2" and "yes" turn it off with one.
  if (text != "0" && text != "1") Warn(row, value, "is neither 0 nor 1", on ? "1" : "0");
  return on;
}

}  // namespace vx
