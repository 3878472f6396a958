#pragma once
// Splitting of a command line into arguments, the way the updater has always
// read its own command line: no escape character, quotes only group; and
// the updater's own switch, taken out before the arguments go further.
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

// The switch of a run that only updates the folder and starts no main
// program (a scheduled task keeping a locked folder current). Every other
// argument belongs to the main program, so the switch is one no program
// would take, and it is never handed on.
inline constexpr char kUpdateOnlySwitch[] = "/vxupdate-only";

// What the updater's own switches ask of a run.
struct OwnSwitches {
  bool UpdateOnly = false;
};

// Removes every argument that is the updater's own switch (in any letter
// case, wherever it stands) from `arguments` and says what they asked for;
// the other arguments keep their order.
OwnSwitches TakeOwnSwitches(std::vector<std::string>& arguments);

}  // namespace vx
