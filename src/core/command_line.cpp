#include "core/command_line.h"

#include <algorithm>
#include <cstddef>

#include "sys/text_rules.h"

namespace vx {
namespace {

bool IsSeparator(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 1 && byte <= 32;
}

// Moves past separators and past empty quoted pairs standing where an
// argument would begin, so `""` alone never yields an argument.
std::size_t SkipToArgument(std::string_view line, std::size_t pos) {
  for (;;) {
    while (pos < line.size() && IsSeparator(line[pos])) ++pos;
    if (pos + 1 < line.size() && line[pos] == '"' && line[pos + 1] == '"') {
      pos += 2;
      continue;
    }
    return pos;
  }
}

}  // namespace

std::vector<std::string> SplitArguments(std::string_view commandLine) {
  // A NUL ends the line, as it would end the system's command-line text.
  const std::string_view line = commandLine.substr(0, commandLine.find('\0'));
  std::vector<std::string> arguments;
  std::size_t pos = 0;
  for (;;) {
    pos = SkipToArgument(line, pos);
    std::string argument;
    while (pos < line.size() && !IsSeparator(line[pos])) {
      if (line[pos] != '"') {
        argument += line[pos++];
        continue;
      }
      ++pos;
      while (pos < line.size() && line[pos] != '"') argument += line[pos++];
      if (pos < line.size()) ++pos;  // the closing quote
    }
    if (argument.empty()) return arguments;
    arguments.push_back(std::move(argument));
  }
}

std::vector<std::string> ProgramArguments(std::string_view commandLine) {
  auto arguments = SplitArguments(commandLine);
  if (!arguments.empty()) arguments.erase(arguments.begin());
  return arguments;
}

OwnSwitches TakeOwnSwitches(std::vector<std::string>& arguments) {
  OwnSwitches own;
  const auto updateOnly = [](const std::string& argument) {
    return LowerCase(argument) == kUpdateOnlySwitch;
  };
  const auto kept = std::remove_if(arguments.begin(), arguments.end(), updateOnly);
  own.UpdateOnly = kept != arguments.end();
  arguments.erase(kept, arguments.end());
  return own;
}

}  // namespace vx
