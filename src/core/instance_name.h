#pragma once
// The name of the single-instance mutex. One updater runs per application
// folder: updaters of different programs, each in its own folder, never
// stop each other. The name is machine-wide: on a terminal server many
// sessions start the same program from one folder, and two of them must
// never update it at once.
#include <string>

namespace vx {

// "Global\VxUpdate_Qz_" followed by 16 hex digits of a 64-bit FNV-1a hash
// of the folder path in the byte-wise lower case, so "C:\Apps\Sales\" and
// "c:\apps\sales\" share one name. "Global" is the namespace every session
// shares; no other "\" appears, as the system would read one as a namespace.
std::string InstanceMutexName(const std::string& appDir);

}  // namespace vx
