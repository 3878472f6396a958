#pragma once
// The name of the lock a run takes when the application folder cannot hold
// its own (sys/lock_file.h): a folder the user cannot write, where the run
// stores nothing and only starts the main program. That lock lives in the
// user's own temporary folder, which other users cannot write, so it keeps
// one such run per folder and user without a name that anyone could make
// first. Updaters of different programs, each in its own folder, never stop
// each other.
#include <string>

namespace vx {

// "VxUpdate_Qz_" followed by 16 hex digits of a 64-bit FNV-1a hash of the
// folder path in the byte-wise lower case, then ".lock", so
// "C:\Apps\Sales\" and "c:\apps\sales\" share one name. A plain file name:
// no "\" or other character a name may not hold.
std::string UserLockFileName(const std::string& appDir);

}  // namespace vx
