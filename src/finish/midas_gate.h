#pragma once
// The decisions of the midas.dll step, apart from the system calls.
#include <string>
#include <vector>

#include "sys/os_version.h"

namespace vx {

inline constexpr char kMidasFileName[] = "midas.dll";
inline constexpr char kSharedDllsKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";

// Only Windows XP (5.1) lacks a registered copy of the library.
bool IsMidasSystem(const OsVersion& version);

// True when any value name, in the byte-wise lower case, contains
// "midas.dll" (names are usually full paths, in any case).
bool SharedDllsKnowMidas(const std::vector<std::string>& valueNames);

}  // namespace vx
