#pragma once
// The name of the single-instance mutex. One updater runs per application
// folder: updaters of different programs, each in its own folder, never
// stop each other.
#include <string>

namespace vx {

// "VxUpdate_Qz_" followed by 16 hex digits of a 64-bit FNV-1a hash of the
// folder path in the byte-wise lower case, so "C:\Apps\Sales\" and
// "c:\apps\sales\" share one name. No "\" appears in it: the system would
// read it as a namespace.
std::string InstanceMutexName(const std::string& appDir);

}  // namespace vx
