#include "worker/install_pass.h"

#include <vector>

#include "core/app_paths.h"
#include "core/kept_desk_settings.h"
#include "sys/files.h"
#include "sys/text_rules.h"
#include "worker/install/file_install.h"
#include "worker/install/install_journal.h"
#include "worker/pass_log.h"

namespace vx {
namespace {

// The Done entries from `first` on that the pass will try to install.
std::vector<std::string> NamesToInstall(const RunSettings& settings, const WorkerState& state,
                                        std::size_t first) {
  std::vector<std::string> names;
  for (std::size_t i = first; i < state.Entries.size(); ++i) {
    const UpdateEntry& entry = state.Entries[i];
    if (entry.State == EntryState::Done && !SameNameIgnoringCase(entry.Name, settings.OwnName)) {
      names.push_back(entry.Name);
    }
  }
  return names;
}

// Removes the journal when the pass ends in any way but an interruption.
class JournalScope {
 public:
  explicit JournalScope(const std::string& appDir) : appDir_(appDir) {}
  ~JournalScope() {
    if (written_) RemoveInstallJournal(appDir_);
  }
  JournalScope(const JournalScope&) = delete;
  JournalScope& operator=(const JournalScope&) = delete;

  bool Started() const { return started_; }
  void Begin(const std::vector<std::string>& names) {
    started_ = true;
    // Without a journal the install is still safe file by file; only the
    // completion at the next start is lost.
    written_ = WriteInstallJournal(appDir_, names);
  }

 private:
  const std::string& appDir_;
  bool started_ = false;
  bool written_ = false;
};

// The fetched settings file gets the desk's own kept keys (RING, and what
// policy sets) before the journal names it, so no completion of the install
// at a later start can put the published values in place.
bool KeptDeskSettings(const RunSettings& settings, const WorkerState& state) {
  const std::string ownSettings = paths::ChangeExtension(settings.OwnName, ".ini");
  for (const UpdateEntry& entry : state.Entries) {
    if (entry.State == EntryState::Done && SameNameIgnoringCase(entry.Name, ownSettings))
      return KeepDeskSettingsInStagedCopy(settings);
  }
  return true;
}

}  // namespace

void InstallFiles(const RunSettings& settings, WorkerState& state, const CancelRequest& cancel,
                  const std::function<void(std::size_t index)>& beforeEntry,
                  const std::function<void()>& afterMove) {
  JournalScope journal(settings.AppDir);
  const bool settingsKept = KeptDeskSettings(settings, state);
  const std::string ownSettings = paths::ChangeExtension(settings.OwnName, ".ini");
  for (std::size_t i = 0; i < state.Entries.size(); ++i) {
    const UpdateEntry& entry = state.Entries[i];
    if (entry.State != EntryState::Done) continue;
    if (!settingsKept && SameNameIgnoringCase(entry.Name, ownSettings)) continue;
    if (beforeEntry) beforeEntry(i);
    if (cancel.Requested()) return;
    if (SameNameIgnoringCase(entry.Name, settings.OwnName)) {
      // The running executable cannot be replaced; the close-time steps do it.
      state.Results.SelfUpdate = true;
      LogSelfUpdateStaged(entry.Name);
      continue;
    }
    if (!journal.Started()) journal.Begin(NamesToInstall(settings, state, i));
    if (InstallOneFile(settings.AppDir, entry.Name, afterMove))
      state.Results.InstalledNames.push_back(entry.Name);
  }
}

}  // namespace vx
