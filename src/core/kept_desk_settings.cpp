/*
 * Carries a desk's own settings into a newly fetched settings file before that file replaces the
 * old one. KeepDeskSettingsInStagedCopy reads the staged bytes, collects the desk's keys from the
 * settings file in the application folder, merges them as text and swaps the result in. It
 * therefore has to run while the desk's old file is still in place. The merge works line by line,
 * so comments, blank lines and unrelated keys keep their text.
 */
#include "core/kept_desk_settings.h"

#include <vector>

#include "core/app_paths.h"
#include "core/settings_table.h"
#include "sys/capped_read.h"
#include "sys/files.h"
#include "sys/ini_file.h"
#include "sys/run_log.h"
#include "sys/text_rules.h"

namespace vx {
namespace {

constexpr char kArea[] = "install";
// A settings file is small; a larger staged copy is not read into memory.
constexpr std::uint64_t kMaxSettingsFileBytes = 4 * 1024 * 1024;

struct Line {
  std::string_view Text;  // without its line end
  std::string_view End;   // "\r\n", "\n" or "" (the last line)
};

// Each turn cuts one line off the front, so "a\r\nb" gives {"a", "\r\n"} and {"b", ""}. Text that
// ends in a line end yields no extra empty line.
std::vector<Line> SplitLines(std::string_view text) {
  std::vector<Line> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    if (end == std::string_view::npos) {
      lines.push_back({text, {}});
      break;
    }
    const bool cr = end > 0 && text[end - 1] == '\r';
    lines.push_back({text.substr(0, cr ? end - 1 : end), text.substr(cr ? end - 1 : end, cr ? 2 : 1)});
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::string_view Trim(std::string_view text) { return TrimBytes(text, " \t\x1a"); }

// The section a header line names, or nullopt for any other line.
std::optional<std::string_view> SectionOf(std::string_view line) {
  line = Trim(line);
  if (line.empty() || line.front() != '[') return std::nullopt;
  const auto close = line.rfind(']');
  if (close == std::string_view::npos) return std::nullopt;
  return Trim(line.substr(1, close - 1));
}

// Compares only the trimmed text before the first "=", so " ring = 2" matches RING, while
// ";RING=2" does not and stays as a comment.
bool IsKeyLine(std::string_view line, std::string_view name) {
  const auto equals = line.find('=');
  return equals != std::string_view::npos && SameNameIgnoringCase(Trim(line.substr(0, equals)), name);
}

std::string KeyLine(const KeptSetting& kept) { return kept.Name + "=" + *kept.Value; }

// One kept key applied to the lines of a file.
std::vector<std::string> WithKept(std::vector<std::string> lines, const KeptSetting& kept) {
  std::vector<std::string> out;
  bool inSection = false;
  bool sectionSeen = false;
  bool done = false;
  for (const std::string& line : lines) {
    if (const auto section = SectionOf(line)) {
      // Leaving the first section of the name without the key: it goes last.
      if (inSection && !done && kept.Value) out.push_back(KeyLine(kept));
      if (inSection) done = true;
      // Only the first section of the name is entered: a second [SERVER] finds sectionSeen set, so
      // its lines, even a RING of its own, are copied as they stand.
      inSection = !sectionSeen && SameNameIgnoringCase(*section, kept.Section);
      sectionSeen = sectionSeen || inSection;
      out.push_back(line);
      continue;
    }
    if (inSection && IsKeyLine(line, kept.Name)) {
      // Without a desk value the published line is dropped and nothing takes its place; a second
      // line of the key finds done set and is dropped too.
      if (!done && kept.Value) out.push_back(KeyLine(kept));
      done = true;
      continue;
    }
    out.push_back(line);
  }
  if (inSection && !done && kept.Value) out.push_back(KeyLine(kept));
  if (!sectionSeen && kept.Value) {
    out.push_back("[" + kept.Section + "]");
    out.push_back(KeyLine(kept));
  }
  return out;
}

}  // namespace

std::string WithKeptSettings(std::string_view published, const std::vector<KeptSetting>& kept) {
  const std::vector<Line> split = SplitLines(published);
  std::string end = "\r\n";
  // The first line decides for all: a file that mixes line ends comes out with that one
  // throughout. CR LF serves an empty file or a single unended line.
  if (!split.empty() && !split.front().End.empty()) end = std::string(split.front().End);
  std::vector<std::string> lines;
  for (const Line& line : split) lines.emplace_back(line.Text);
  for (const KeptSetting& setting : kept) {
    // A value cannot hold a line end: the desk's file could not have given one.
    if (setting.Value && setting.Value->find_first_of("\r\n") != std::string::npos) continue;
    // Each setting works on the result of the one before, so two keys of a section the file lacks
    // share the header the first one adds.
    lines = WithKept(std::move(lines), setting);
  }
  std::string text;
  for (const std::string& line : lines) text += line + end;
  // The published file's last line end (or its lack) is kept.
  if (!published.empty() && published.back() != '\n' && !text.empty()) text.resize(text.size() - end.size());
  return text;
}

std::vector<KeptSetting> DeskSettingsToKeep(const RunSettings& settings) {
  const std::string file = paths::SettingsFile(settings.AppDir, settings.OwnName);
  std::vector<KeptSetting> kept;
  auto keep = [&](std::string_view section, std::string_view name) {
    for (const KeptSetting& k : kept) {
      if (SameNameIgnoringCase(k.Section, section) && SameNameIgnoringCase(k.Name, name)) return;
    }
    const SettingRow& row = SettingRowOf(section, name);
    // A value no file holds tells a missing key from an empty one.
    const std::string missing(4096, '\x01');
    std::string value = ReadIniString(file, std::string(row.Section), std::string(row.Name), missing, 8192);
    KeptSetting setting{std::string(row.Section), std::string(row.Name), std::nullopt};
    // An empty value in the file becomes "NAME=" in the merged copy, while a missing key stays
    // nullopt and takes the published line out.
    if (value != missing) setting.Value = std::move(value);
    kept.push_back(std::move(setting));
  };
  // RING is kept whether or not policy set it; if policy names it too, the duplicate test above
  // drops the second.
  keep("SERVER", "RING");
  for (const SettingOrigin& origin : settings.SettingSources) {
    if (origin.Source != SettingSource::Policy) continue;
    // Splits at the first dot: "LOG.LEVEL" becomes section LOG and name LEVEL.
    const auto dot = origin.Key.find('.');
    keep(origin.Key.substr(0, dot), origin.Key.substr(dot + 1));
  }
  return kept;
}

bool KeepDeskSettingsInStagedCopy(const RunSettings& settings) {
  const std::string name = paths::ChangeExtension(settings.OwnName, ".ini");
  const std::string staged = paths::Staged(settings.AppDir, name);
  std::vector<char> bytes;
  const std::optional<FileTime> time = GetLastWriteTime(staged);
  if (!time || ReadFileWithin(staged, kMaxSettingsFileBytes, bytes) != CappedRead::Read) {
    Log(LogSeverity::Error, kArea,
        name + ": the fetched settings file cannot be read to keep the desk's own keys: not installed");
    DeleteFileIfPresent(staged);
    return false;
  }
  const std::vector<KeptSetting> kept = DeskSettingsToKeep(settings);
  const std::string text = WithKeptSettings(std::string_view(bytes.data(), bytes.size()), kept);
  const std::string partial = staged + ".vxkeep";
  // Writing gives the partial file a new time, so the fetched one is put back before the swap; the
  // staged name never shows merged text with a wrong time.
  if (!WriteWholeFile(partial, text) || !SetLastWriteTime(partial, *time) ||
      !PutFileInPlace(partial, staged)) {
    DeleteFileIfPresent(partial);
    DeleteFileIfPresent(staged);
    Log(LogSeverity::Error, kArea,
        name + ": the desk's own keys cannot be kept in the fetched settings file: not installed");
    return false;
  }
  std::string keys;
  for (const KeptSetting& k : kept) keys += (keys.empty() ? "" : " ") + k.Section + "." + k.Name;
  Log(LogSeverity::Info, kArea, name + ": the desk's own " + keys + " kept in the fetched settings file");
  return true;
}

}  // namespace vx
