#include "worker/install/file_install.h"

#include <optional>

#include "core/app_paths.h"
#include "sys/files.h"
#include "worker/pass_log.h"

namespace vx {
namespace {

// A file the updater itself made (an older backup, a leftover partial copy)
// goes even when something set it read-only.
bool RemoveOwnCopy(const std::string& path) {
  if (DeleteFileIfPresent(path)) return true;
  SetReadOnly(path, false);
  return DeleteFileAt(path);
}

// Gives the current copy its backup name without touching the target: a
// hard link shares the file, a copy duplicates it; either is made under a
// partial name and then moved over the older backup in one step.
bool KeepBackupOf(const std::string& target, const std::string& backup, const std::string& pending,
                  const std::function<bool(const char*, bool)>& step) {
  if (!step("remove a leftover backup copy", RemoveOwnCopy(pending))) return false;
  if (!step("link or copy the current copy for Backup",
            CreateHardLinkAt(target, pending) || CopyFileTo(target, pending)))
    return false;
  SetReadOnly(backup, false);  // an older backup may be read-only; none may be there
  if (step("move the backup copy into Backup", MoveReplacing(pending, backup))) return true;
  step("remove the unused backup copy", DeleteFileAt(pending));
  return false;
}

}  // namespace

bool InstallOneFile(const std::string& appDir, const std::string& name,
                    const std::function<void()>& afterMove) {
  const std::string target = paths::Installed(appDir, name);
  const std::string staged = paths::Staged(appDir, name);
  auto step = [&](const char* what, bool done) {
    LogInstallStep(name, what, done);  // first: it reads the failed call's error code
    if (afterMove) afterMove();
    return done;
  };
  // Checked first so that a missing staged copy never changes anything.
  if (!FileExists(staged)) return LogInstallStep(name, "find the new copy in Update", false);
  const std::optional<PathFacts> current = LookUpPath(target);
  const bool hadTarget = current && !current->Folder;
  const bool wasReadOnly = hadTarget && current->ReadOnly;
  // The backup shares the target's attributes (a hard link) and a read-only
  // target cannot be replaced, so the attribute goes first.
  if (wasReadOnly && !step("clear the read-only attribute", SetReadOnly(target, false))) return false;
  const bool placed = (!hadTarget || KeepBackupOf(target, paths::Backup(appDir, name),
                                                  paths::PendingBackup(appDir, name), step)) &&
                      step("move the new copy over the current one", MoveReplacing(staged, target));
  if (!placed && wasReadOnly) step("set the read-only attribute again", SetReadOnly(target, true));
  return placed;
}

}  // namespace vx
