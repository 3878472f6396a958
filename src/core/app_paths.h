#pragma once
// Every path the run derives from the application folder, in one place: the
// installed copy of a file, its staged copy and the partial file a transfer
// streams into (in a folder of its own inside the staging folder) with the
// record that lets a cut one carry on and the patch it may be rebuilt from,
// its backup copy and the one being
// made, the install journal, the single-instance lock, the self-replacement script and the check that
// a folder can be written. `appDir` always ends in "\"; names are relative
// to it.
#include <string>

namespace vx::paths {

inline constexpr char kStagingFolderName[] = "Update";
inline constexpr char kBackupFolderName[] = "Backup";
inline constexpr char kScriptName[] = "TEMP.BAT";
// The single-instance lock file in the staging folder (sys/lock_file.h);
// the name rule refuses it as a listed name.
inline constexpr char kInstanceLockName[] = "vxupdate.lock";
// Suffix of a file still being written (a body streaming in, a backup copy
// being made); the name rule refuses listed names that end in it.
inline constexpr char kPartialSuffix[] = ".vxpart";
// Suffix of the record kept beside a cut transfer's partial file (what it
// is of and the version it came as), refused as a listed name as well.
inline constexpr char kResumeSuffix[] = ".vxresume";
// Suffix of the install journal, refused as a listed name as well.
inline constexpr char kJournalSuffix[] = ".vxjournal";

inline std::string StagingFolder(const std::string& appDir) { return appDir + kStagingFolderName; }
inline std::string BackupFolder(const std::string& appDir) { return appDir + kBackupFolderName; }

inline std::string Installed(const std::string& appDir, const std::string& name) { return appDir + name; }
inline std::string Staged(const std::string& appDir, const std::string& name) {
  return StagingFolder(appDir) + "\\" + name;
}
// The folder the transfers stream into, inside the staging folder. Its own
// folder keeps it small: creating a name in a large folder costs a read of
// the whole folder on some file systems, and the staging folder holds every
// staged copy. Its name ends in the partial suffix, which no listed name
// may, so no staged copy can take it.
inline std::string ReceivingFolder(const std::string& appDir) {
  return StagingFolder(appDir) + "\\receiving" + kPartialSuffix;
}
inline std::string Partial(const std::string& appDir, const std::string& name) {
  return ReceivingFolder(appDir) + "\\" + name + kPartialSuffix;
}
inline std::string ResumeRecord(const std::string& appDir, const std::string& name) {
  return Partial(appDir, name) + kResumeSuffix;
}
// The patch a partial file is rebuilt from, received whole beside it and
// checked before a byte of it is decoded. Its name ends in the partial
// suffix twice: no listed name's partial file can take it (a listed name
// never ends in the suffix), and a start clears what a killed run left of
// it like any other partial file.
inline std::string PatchPart(const std::string& partial) { return partial + kPartialSuffix; }
inline std::string Backup(const std::string& appDir, const std::string& name) {
  return BackupFolder(appDir) + "\\" + name;
}
// The backup copy while it is being made, before it replaces the older one.
inline std::string PendingBackup(const std::string& appDir, const std::string& name) {
  return Backup(appDir, name) + kPartialSuffix;
}
// The record of an install pass in progress, beside the staged copies.
inline std::string InstallJournal(const std::string& appDir) {
  return StagingFolder(appDir) + "\\install" + kJournalSuffix;
}
inline std::string InstanceLock(const std::string& appDir) {
  return StagingFolder(appDir) + "\\" + kInstanceLockName;
}
inline std::string SelfUpdateScript(const std::string& appDir) { return appDir + kScriptName; }
// The file a run makes and deletes at once to learn whether `folder` (no
// final "\") can be written. Its name ends in the partial suffix twice:
// no listed name, staged copy or backup being made can ever take it.
inline std::string WriteCheck(const std::string& folder) {
  return folder + "\\vxupdate-write-check" + kPartialSuffix + kPartialSuffix;
}

// The folder part of a full path, ending in "\" (a drive root gives "X:\").
std::string FolderOfPath(const std::string& path);

// `name` with its extension (from the last ".") replaced by `extension`, or
// with `extension` appended when it has none.
std::string ChangeExtension(const std::string& name, const std::string& extension);

// The settings file beside the executable: its own name with ".ini".
inline std::string SettingsFile(const std::string& appDir, const std::string& ownName) {
  return appDir + ChangeExtension(ownName, ".ini");
}

}  // namespace vx::paths
