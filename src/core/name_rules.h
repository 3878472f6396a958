#pragma once
// Which names from the settings file or the command line the run may use. A
// name is a path relative to the application folder; the settings file is
// itself delivered by the server, so its names are outside input. A name
// that could reach outside the folder, open a device, or clash with the
// updater's own working files is refused: it is never requested, fetched,
// installed or started.
#include <string>
#include <string_view>

namespace vx {

// True when every "\"-separated part of `name` is a plain file or folder
// name: not empty (so no leading, trailing or doubled "\"), not ending in "."
// or a blank (which rules out "." and ".." and the names Windows would
// silently trim), free of control characters and of < > : " / | ? *, and
// not a device name (CON, PRN, AUX, NUL, COM0-COM9, LPT0-LPT9, CONIN$,
// CONOUT$, in any letter case and also with an extension, as in "aux.txt").
// The last part must not end in the suffixes of the updater's own working
// files (".vxpart", ".vxjournal"), which live beside the staged copies.
bool IsConfinedName(std::string_view name);

// Why `name` is refused, in plain words for the run log ("" when it is
// confined).
std::string WhyNameIsRefused(std::string_view name);

}  // namespace vx
