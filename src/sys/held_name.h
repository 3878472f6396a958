#pragma once
// The name the file system holds for an existing file or folder. On Windows
// a path's last part may be a short (8.3) alias of a longer name, generated
// by the file system or set by an administrator: "VXUPDA~1.SEQ" opens
// "vxupdate.sequence". Comparing what a name opens, not how it is written,
// is the one sound way to tell two names of the same file apart.
#include <optional>
#include <string>

namespace vx {

// The long name of the last part of `path` as the file system holds it, or
// nullopt when nothing is there (or it cannot be looked up). Elsewhere than
// Windows there are no aliases: the last part as written.
std::optional<std::string> HeldFileName(const std::string& path);

}  // namespace vx
