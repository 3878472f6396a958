// The alias file's text on any bytes: no crash; lines survive being written
// back; and an entry appended for an alias is always found on the next run,
// so the file never grows an entry per run.
//   byte 0: length of the alias; then the alias; then the file's text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "alias/tns_names_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t aliasSize = data[0] % 32;
  if (size < 1 + aliasSize) return 0;
  const std::string alias(reinterpret_cast<const char*>(data + 1), aliasSize);
  const std::string_view text(reinterpret_cast<const char*>(data + 1 + aliasSize), size - 1 - aliasSize);

  const std::vector<std::string> lines = vx::SplitLines(text);
  for (const std::string& line : lines) {
    if (line.find_first_of("\r\n") != std::string::npos) std::abort();
  }
  if (vx::SplitLines(vx::JoinLines(lines)) != lines) std::abort();

  const bool found = vx::HasEntryFor(lines, alias);
  if (alias.empty() && found) std::abort();
  if (alias.empty() || alias.find_first_of("\r\n") != std::string::npos) return 0;
  std::vector<std::string> written = lines;
  for (std::string& line : vx::TnsEntryLines(alias, "10.0.0.5", "1521", "ORCL")) written.push_back(line);
  if (!vx::HasEntryFor(vx::SplitLines(vx::JoinLines(written)), alias)) std::abort();
  return 0;
}
