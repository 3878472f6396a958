/*
 * Decides whether an elevated run may go on, from the access rights of the paths it depends on.
 * ElevatedRunMayGoOn splits the executable's path into folder and name and passes them, with the
 * run's account, to WhyElevatedRunDistrusts; an empty reason means yes. The first path that fails
 * ends the check, so a reason names one path only.
 */
#include "app/elevated_trust_win.h"

#include "core/app_paths.h"
#include "sys/access_list_win.h"
#include "sys/run_identity.h"
#include "sys/run_log.h"
#include "sys/temp_folder.h"
#include "sys/text_rules.h"

namespace vx {

std::string WhyElevatedRunDistrusts(const std::string& appDir, const std::string& ownName,
                                    const std::string& runAccount) {
  // "C:\App\" becomes "C:\App", but the root "C:\" keeps its backslash, because "C:" alone means
  // the current folder of that drive.
  const std::string folder =
      appDir.size() > 3 && appDir.back() == '\\' ? appDir.substr(0, appDir.size() - 1) : appDir;
  // The order matters: the loop knows the folder and the executable by the indexes 0 and 1.
  const std::string guarded[] = {folder, paths::Installed(appDir, ownName),
                                 paths::SettingsFile(appDir, ownName), paths::StagingFolder(appDir),
                                 paths::BackupFolder(appDir)};
  for (const std::string& path : guarded) {
    AccessList list;
    bool missing = false;
    std::string why;
    if (!ReadAccessList(path, list, missing, why)) {
      // The folder and the executable are there, or this run would not
      // be: their rights must be read.
      if (missing && path != guarded[0] && path != guarded[1]) continue;
      return path + " " + why;
    }
    const std::string changer = UntrustedChanger(list, runAccount);
    if (!changer.empty()) return path + " can be changed by " + DescribePrincipal(changer);
  }
  return {};
}

bool ElevatedRunMayGoOn(const std::string& exePath) {
  const RunIdentity identity = CurrentRunIdentity();
  if (!identity.Elevated) return true;
  const std::string appDir = paths::FolderOfPath(exePath);
  const std::string ownName = FileNamePart(exePath);
  const std::string why = WhyElevatedRunDistrusts(appDir, ownName, identity.Account);
  if (why.empty()) return true;
  const std::string temp = UserTempFolder();
  // With no temporary folder, or a log that does not open, the refusal goes unlogged but still
  // stands.
  if (!temp.empty() && ProcessLog().Open(temp + paths::ChangeExtension(ownName, ".log"), LogLevel::Normal)) {
    Log(LogSeverity::Error, "run",
        "elevated run refused: " + why +
            ": nothing is installed, run or started; give only administrators and SYSTEM the right to change "
            "the program's folder (see docs/deploy.md)");
    ProcessLog().Close();
  }
  return false;
}

}  // namespace vx
