#include "worker/install_pass.h"

#include "core/app_paths.h"
#include "sys/text_rules.h"
#include "sys/files.h"
#include "worker/pass_log.h"

namespace vx {

bool InstallOneFile(const std::string& appDir, const std::string& name,
                    const std::function<void()>& afterMove) {
  const std::string target = paths::Installed(appDir, name);
  const std::string backup = paths::Backup(appDir, name);
  const std::string staged = paths::Staged(appDir, name);
  auto step = [&](const char* what, bool done) {
    LogInstallStep(name, what, done);  // first: it reads the failed call's error code
    if (afterMove) afterMove();
    return done;
  };
  // Checked first so that a missing staged copy never takes the current one away.
  if (!FileExists(staged)) return LogInstallStep(name, "find the new copy in Update", false);
  const bool hadTarget = FileExists(target);
  if (hadTarget) {
    if (FileExists(backup) && !step("delete the older backup", DeleteFileAt(backup))) return false;
    if (!step("move the current copy to Backup", RenameFile(target, backup))) return false;
  }
  if (step("move the new copy in", RenameFile(staged, target))) return true;
  // Never leave AppDir without a file it had.
  if (hadTarget) step("move the current copy back", RenameFile(backup, target));
  return false;
}

void InstallFiles(RunState& state, const std::function<void(std::size_t index)>& beforeEntry,
                  const std::function<void()>& afterMove) {
  for (std::size_t i = 0; i < state.Entries.size(); ++i) {
    const UpdateEntry& entry = state.Entries[i];
    if (entry.State != EntryState::Done) continue;
    if (beforeEntry) beforeEntry(i);
    if (state.Aborted) return;
    if (SameNameIgnoringCase(entry.Name, state.OwnName)) {
      // The running executable cannot be replaced; the close-time steps do it.
      state.SelfUpdate = true;
      LogSelfUpdateStaged(entry.Name);
      continue;
    }
    InstallOneFile(state.AppDir, entry.Name, afterMove);
  }
}

}  // namespace vx
