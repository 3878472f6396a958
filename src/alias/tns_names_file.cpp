#include "alias/tns_names_file.h"

#include "sys/files.h"

namespace vx {
namespace {

// After a failed swap: the replaced file may be under its own name (errors
// 1175 and 1176), under the backup name (error 1177), and the new text under
// the temporary name.
bool RecoverFailedSwap(const std::string& target, const std::string& temporary, const std::string& backup) {
  if (FileExists(target)) {
    DeleteFileAt(temporary);
    DeleteFileAt(backup);
    return false;
  }
  if (FileExists(backup) && RenameFile(backup, target)) {
    DeleteFileAt(temporary);
    return false;
  }
  // The old copy cannot come back under its name; the new text is a complete
  // file too, and it carries everything the old one had.
  return RenameFile(temporary, target);
}

}  // namespace

std::string AliasFileBackup(const std::string& target) { return target + ".vxbak"; }
std::string AliasFileTemporary(const std::string& target) { return target + ".tmp"; }

bool RestoreAliasFile(const std::string& target) {
  if (FileExists(target)) return true;
  const std::string backup = AliasFileBackup(target);
  if (!FileExists(backup)) return true;
  return RenameFile(backup, target);
}

bool RewriteAliasFile(const std::string& target, const std::string& text, bool targetExists,
                      const ReplaceStep& replace) {
  const std::string temporary = AliasFileTemporary(target);
  const std::string backup = AliasFileBackup(target);
  if (!WriteWholeFile(temporary, text)) {
    DeleteFileAt(temporary);
    return false;
  }
  if (!targetExists) {
    if (RenameFile(temporary, target)) return true;
    DeleteFileAt(temporary);
    return false;
  }
  // An older backup goes only while the file itself is in place.
  if (FileExists(backup) && !DeleteFileAt(backup)) {
    DeleteFileAt(temporary);
    return false;
  }
  if (replace(target, temporary, backup)) {
    DeleteFileAt(backup);
    return true;
  }
  return RecoverFailedSwap(target, temporary, backup);
}

}  // namespace vx
