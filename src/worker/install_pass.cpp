#include "worker/install_pass.h"

#include "app/lower_case.h"
#include "sys/files.h"

namespace vx {

bool InstallOneFile(const std::string& appDir, const std::string& name) {
  const std::string target = appDir + name;
  const std::string backup = appDir + "Backup\\" + name;
  const std::string staged = appDir + "Update\\" + name;
  // Checked first so that a missing staged copy never takes the current one away.
  if (!FileExists(staged)) return false;
  const bool hadTarget = FileExists(target);
  if (hadTarget) {
    if (FileExists(backup) && !DeleteFileAt(backup)) return false;
    if (!RenameFile(target, backup)) return false;
  }
  if (RenameFile(staged, target)) return true;
  if (hadTarget) RenameFile(backup, target);
  return false;
}

void InstallFiles(RunState& state) {
  for (const UpdateEntry& entry : state.Entries) {
    if (entry.State != EntryState::Done) continue;
    if (state.Aborted) return;
    if (SameNameIgnoringCase(entry.Name, state.OwnName)) {
      // The running executable cannot be replaced; the close-time steps do it.
      state.SelfUpdate = true;
      continue;
    }
    InstallOneFile(state.AppDir, entry.Name);
  }
}

}  // namespace vx
