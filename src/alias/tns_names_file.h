#pragma once
// Rewriting TNSNames.ora so that it is never lost: the new text is written
// beside it and swapped in, the replaced copy kept under a backup name until
// the swap has succeeded. Whatever fails, one complete copy stays under the
// file's own name or under the backup name, from where the next run puts it
// back.
#include <functional>
#include <string>

namespace vx {

// The swap: ReplaceFileWith in the program, a failing stand-in in tests.
using ReplaceStep =
    std::function<bool(const std::string& target, const std::string& replacement, const std::string& backup)>;

std::string AliasFileBackup(const std::string& target);     // target + ".vxbak"
std::string AliasFileTemporary(const std::string& target);  // target + ".tmp"

// A file that an interrupted or failed swap left only under its backup name
// gets its own name back. False when it is still missing there afterwards.
bool RestoreAliasFile(const std::string& target);

// Writes `text` as the new content of `target` (which exists when
// `targetExists`). True when `target` holds `text` afterwards. On failure the
// copies are looked for before anything is deleted: the temporary copy and
// the backup are removed only while `target` itself exists.
bool RewriteAliasFile(const std::string& target, const std::string& text, bool targetExists,
                      const ReplaceStep& replace);

}  // namespace vx
