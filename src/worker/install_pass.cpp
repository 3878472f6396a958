#include "worker/install_pass.h"

#include <vector>

#include "core/app_paths.h"
#include "sys/files.h"
#include "sys/text_rules.h"
#include "worker/install_journal.h"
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

// The Done entries from `first` on that the pass will try to install.
std::vector<std::string> NamesToInstall(const RunSettings& settings, const RunResults& results,
                                        std::size_t first) {
  std::vector<std::string> names;
  for (std::size_t i = first; i < results.Entries.size(); ++i) {
    const UpdateEntry& entry = results.Entries[i];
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

void InstallFiles(const RunSettings& settings, RunResults& results, const CancelRequest& cancel,
                  const std::function<void(std::size_t index)>& beforeEntry,
                  const std::function<void()>& afterMove) {
  JournalScope journal(settings.AppDir);
  for (std::size_t i = 0; i < results.Entries.size(); ++i) {
    const UpdateEntry& entry = results.Entries[i];
    if (entry.State != EntryState::Done) continue;
    if (beforeEntry) beforeEntry(i);
    if (cancel.Requested()) return;
    if (SameNameIgnoringCase(entry.Name, settings.OwnName)) {
      // The running executable cannot be replaced; the close-time steps do it.
      results.SelfUpdate = true;
      LogSelfUpdateStaged(entry.Name);
      continue;
    }
    if (!journal.Started()) journal.Begin(NamesToInstall(settings, results, i));
    if (InstallOneFile(settings.AppDir, entry.Name, afterMove)) results.InstalledNames.push_back(entry.Name);
  }
}

}  // namespace vx
