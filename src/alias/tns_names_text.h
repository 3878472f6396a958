#pragma once
// The text side of TNSNames.ora: line splitting, the search for an alias
// entry and the lines of a new entry. Bytes of any encoding pass through.
#include <string>
#include <string_view>
#include <vector>

namespace vx {

// The file's text as the alias step sees it. A UTF-8 byte-order mark is set
// aside (kept for writing back, never part of line 1). A file that starts
// with a UTF-16 mark, or holds NUL bytes (UTF-16 without a mark), is read
// for matching only: its ASCII characters become bytes, all others "?".
// Such a file is never written: the client reads this file as single-byte
// text, and converting it risks a file neither it nor the administrator's
// editor reads as before.
struct AliasFileText {
  std::string Mark;  // "" or the three bytes EF BB BF
  std::vector<std::string> Lines;
  bool Utf16 = false;
};
AliasFileText ReadAliasFileText(std::string_view bytes);
// The mark, then the lines joined with CR LF.
std::string WriteAliasFileText(const AliasFileText& text);

// Lines split at CR LF, lone CR and lone LF; a final line end adds no line.
std::vector<std::string> SplitLines(std::string_view text);
// Every line followed by CR LF, the last one included.
std::string JoinLines(const std::vector<std::string>& lines);

// True when `line` starts, at its first byte, with `alias` as a whole name:
// followed by the end of the line, a blank, a tab, "=", "," or "." (a domain
// suffix). ASCII letters match without regard to case, other bytes exactly.
bool IsEntryLineFor(std::string_view line, std::string_view alias);
bool HasEntryFor(const std::vector<std::string>& lines, std::string_view alias);

// The seven lines of a new entry: a blank line, the alias line, the
// description block and another blank line.
std::vector<std::string> TnsEntryLines(const std::string& alias, const std::string& host,
                                       const std::string& port, const std::string& sid);

}  // namespace vx
