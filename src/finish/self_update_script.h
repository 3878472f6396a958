#pragma once
// The command script that replaces the updater's executable by its staged
// copy once the updater has exited.
#include <string>

namespace vx {

// How often the script tries the replacement before it gives up, about one
// second apart: enough to outlast the updater's wait for the main program.
inline constexpr int kSelfUpdateTries = 60;

// The path in double quotes for a command script line. "%" is doubled so the
// command interpreter takes it literally instead of expanding a variable
// ("!" and "^" need nothing inside quotes once delayed expansion is off).
std::string QuoteScriptPath(const std::string& path);

// The script, each line ended by CR LF, in plain cmd.exe syntax (also what
// Wine's cmd understands), with delayed expansion off for itself whatever
// the registry says, so "!" and "^" in the paths stay as they are. The
// executable name always holds a complete
// updater: the one change to it is a single MOVE /Y of `stagedCopy` over
// `exePath` (one replacing rename, which keeps the staged copy's last-write
// time and removes the staged copy only by moving it in). A move refused
// because the updater still runs, a virus scanner holds the staged copy or
// the name is read-only (the attribute is cleared first) is retried about
// once a second (PING, the sleep that needs no console), at most `tries`
// times; then the script gives up and the staged copy waits for the next
// run. It deletes `scriptPath` at the end in either case.
std::string SelfUpdateScriptText(const std::string& stagedCopy, const std::string& exePath,
                                 const std::string& scriptPath, int tries = kSelfUpdateTries);

}  // namespace vx
