/*
 * Finds long names in two ways: HeldFileName asks the system about one path, while FolderAliases
 * lists a folder once and then searches that table in memory. Names are queried as wide text and
 * returned in the ANSI code page.
 */
#include "sys/held_name.h"

#include <windows.h>

#include <vector>

#include "sys/code_page.h"
#include "sys/scoped_handles_win.h"
#include "sys/text_rules.h"

namespace vx {

std::optional<std::string> HeldFileName(const std::string& path) {
  const std::wstring wide = WideFromAnsi(path);
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length = ::GetLongPathNameW(wide.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return std::nullopt;
    // On success the length excludes the NUL and is below the buffer size; otherwise it is the
    // size needed, and the loop retries with a larger buffer.
    if (length < buffer.size()) return FileNamePart(AnsiFromWide(std::wstring(buffer.data(), length)));
    buffer.resize(length + 1);
  }
}

FolderAliases FolderAliases::Read(const std::string& folder) {
  FolderAliases table;
  WIN32_FIND_DATAW found;
  std::wstring pattern = WideFromAnsi(folder);
  // Adds a separator only where needed: "C:\a" becomes "C:\a\*", and "C:\" becomes "C:\*".
  if (pattern.empty() || pattern.back() != L'\\') pattern += L'\\';
  pattern += L'*';
  const ScopedFindHandle search(
      ::FindFirstFileExW(pattern.c_str(), FindExInfoStandard, &found, FindExSearchNameMatch, nullptr, 0));
  if (!search) return table;
  do {
    // A name that is already 8.3 has no alias of its own.
    if (found.cAlternateFileName[0] == L'\0') continue;
    std::string alias = AnsiFromWide(found.cAlternateFileName);
    std::string longName = AnsiFromWide(found.cFileName);
    if (!SameNameIgnoringCase(alias, longName))
      table.aliases_.emplace_back(std::move(alias), std::move(longName));
  } while (::FindNextFileW(search.Get(), &found));
  return table;
}

std::optional<std::string> FolderAliases::LongNameOf(std::string_view part) const {
  for (const auto& [alias, longName] : aliases_) {
    if (SameNameIgnoringCase(alias, part)) return longName;
  }
  return std::nullopt;
}

}  // namespace vx
