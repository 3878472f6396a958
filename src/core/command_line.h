#pragma once
// Splitting of a command line into arguments, the way the updater has always
// read its own command line: no escape character, quotes only group.
#include <string>
#include <string_view>
#include <vector>

namespace vx {

// Every argument of the whole line, the program token included. Bytes 1 to
// 32 separate; a double quote opens a stretch (separators kept, quotes
// dropped) that ends at the next quote or the end of the line; a pair of
// quotes where an argument would begin is skipped; the list ends at the first
// argument that comes out empty.
std::vector<std::string> SplitArguments(std::string_view commandLine);

// The same without the program token.
std::vector<std::string> ProgramArguments(std::string_view commandLine);

}  // namespace vx
