#pragma once
// Puts one staged file in place with a backup of the copy it replaces: the
// step the install pass repeats for each fetched file and the recovery of an
// interrupted install at start repeats for each name of its journal.
#include <functional>
#include <string>

namespace vx {

// Puts Update\name in place of AppDir\name. The current copy first gets a
// second name in Backup (a hard link, or a flushed copy where the file
// system has none), made under a partial name and then moved over the older
// backup; then the staged copy is moved over the target in one step. The
// target is never absent and never half-written, the backup folder never
// holds a half-made copy under the file's name, and the staged copy keeps
// its last-write time. A read-only target loses the attribute (so its backup
// can be replaced next time); it gets it back if the install fails. True
// when the staged copy is in place.
bool InstallOneFile(const std::string& appDir, const std::string& name,
                    const std::function<void()>& afterMove = {});

}  // namespace vx
