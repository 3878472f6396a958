#pragma once
// The command script that replaces the updater's executable by its staged
// copy once the updater has exited.
#include <string>

namespace vx {

// The path in double quotes for a command script line. "%" is doubled so the
// command interpreter takes it literally instead of expanding a variable.
std::string QuoteScriptPath(const std::string& path);

// The six lines of the script, each ended by CR LF: retry deleting `exePath`
// until it is released, copy `stagedCopy` in its place (COPY keeps the staged
// copy's last-write time), then delete the staged copy and `scriptPath`.
std::string SelfUpdateScriptText(const std::string& stagedCopy, const std::string& exePath,
                                 const std::string& scriptPath);

}  // namespace vx
