#pragma once
// The text side of TNSNames.ora: line splitting, the search for an alias
// entry and the lines of a new entry. Bytes of any encoding pass through.
#include <string>
#include <string_view>
#include <vector>

namespace vx {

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
