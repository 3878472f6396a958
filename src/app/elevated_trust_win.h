#pragma once
// An elevated run (SYSTEM, or an administrator's elevated token) trusts
// only what non-administrators cannot change. Before it reads its settings,
// finishes an install or writes anything, it reads the rights of the
// application folder, the executable, its settings file, Update\ and
// Backup\; if any lets another principal change it, the run installs
// nothing, runs no script and starts nothing, and says so in one ERROR
// line. A run that is not elevated has nothing to guard: whoever can change
// its files runs it with no more rights than they have.
#include <string>

namespace vx {

// "" when the run may trust the files of `appDir` (ending in "\"), for a
// process running as `runAccount` (a SID, or ""); otherwise the reason:
// the path, and the principal that may change it or why its rights cannot
// be known. A path that does not exist is passed over (the folder's own
// rights then decide who may make it).
std::string WhyElevatedRunDistrusts(const std::string& appDir, const std::string& ownName,
                                    const std::string& runAccount);

// For a run that CurrentRunIdentity() finds elevated: the check, and on a
// refusal the ERROR line in the run log of the user's temporary folder
// (never the folder distrusted). True when the run may go on.
bool ElevatedRunMayGoOn(const std::string& exePath);

}  // namespace vx
