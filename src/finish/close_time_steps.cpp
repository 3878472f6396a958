#include "finish/close_time_steps.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "core/app_paths.h"
#include "core/name_rules.h"
#include "core/texts.h"
#include "finish/finish_log.h"
#include "finish/main_program.h"
#include "finish/midas_gate.h"
#include "finish/self_update_script.h"
#include "sys/code_page.h"
#include "sys/current_folder.h"
#include "sys/error_boundary.h"
#include "sys/files.h"
#include "sys/module.h"
#include "sys/process.h"
#include "sys/registry.h"
#include "sys/text_rules.h"

namespace vx {
namespace {

void ShowKorean(UserMessages& messages, const char* text) { messages.ShowRunMessage(WideFromKorean(text)); }

// An unexpected error in one step (out of memory, a failed conversion) must
// not keep the later steps from running: it is shown and the run goes on.
template <typename Step>
void RunGuarded(UserMessages& messages, Step&& step) {
  StopErrorsAtBoundary(std::forward<Step>(step),
                       [&](const std::string& error) { messages.ShowStandardError(error); });
}

std::vector<std::string> SharedDllNames() {
  // Read only: opening for writing fails without administrator rights, and a
  // missing key simply lists nothing.
  const std::optional<RegistryKey> key = RegistryKey::OpenLocalMachine(kSharedDllsKey);
  if (!key) return {};
  return key->ValueNames();
}

std::optional<StartedProcess> StartMainProgram(const RunSettings& settings) {
  return StartProcessLogged(
      "main program", MainProgramCommandLine(settings.AppDir, settings.MainProgram, settings.MainParams),
      ProcessPriority::Normal, StartWindow::Show);
}

// The interpreter runs `script` (a quoted path) with delayed expansion off
// whatever the registry says: it would apply to this very command line, and
// a "!" or "^" in the path would lose the script. /S keeps the quotes
// around the path as they are written.
std::string ScriptCommandLine(const std::string& script) {
  return "\"" + CommandInterpreterPath() + "\" /V:OFF /S /C \"\"" + script + "\"\"";
}

// Not waited for: the script's first lines wait for this process to exit. A
// failed start leaves the staged copy for the next run to fetch again.
void StartScript(const std::string& appDir, const std::string& scriptPath) {
  if (scriptPath.find('%') == std::string::npos) {
    StartProcessLogged("self-replacement script", ScriptCommandLine(scriptPath), ProcessPriority::Idle,
                       StartWindow::Hide);
    return;
  }
  // The command interpreter expands %NAME% in the command line it runs the
  // script from, and nothing escapes that inside quotes: a script in such a
  // folder is started by its bare name from within the folder.
  const ScopedCurrentFolder inAppDir(appDir);
  if (!inAppDir.Entered()) return;
  StartProcessLogged("self-replacement script", ScriptCommandLine(paths::kScriptName), ProcessPriority::Idle,
                     StartWindow::Hide);
}

bool InstalledThisRun(const RunResults& results, const std::string& name) {
  return std::any_of(results.InstalledNames.begin(), results.InstalledNames.end(),
                     [&](const std::string& installed) { return SameNameIgnoringCase(installed, name); });
}

// The backup copy is moved over the copy that would not start in one step:
// the main program's name never stands empty, and a move that fails leaves
// both copies where they were.
bool PutBackupInPlace(const std::string& backupPath, const std::string& mainPath) {
  if (!FileExists(backupPath)) return false;
  SetReadOnly(mainPath, false);
  return MoveReplacing(backupPath, mainPath);
}

void ShowAboutMainProgram(const RunSettings& settings, UserMessages& messages, const char* suffix) {
  messages.ShowRunMessage(WideFromAnsi(settings.MainProgram) + WideFromKorean(suffix));
}

}  // namespace

bool MakeSelfUpdateBatch(const RunSettings& settings, const std::string& stagedCopy,
                         const std::string& exePath) {
  const std::string scriptPath = paths::SelfUpdateScript(settings.AppDir);
  if (!WriteWholeFile(scriptPath, SelfUpdateScriptText(stagedCopy, exePath, scriptPath))) {
    LogScriptNotWritten(scriptPath);
    return false;
  }
  StartScript(settings.AppDir, scriptPath);
  return true;
}

MidasOutcome RegisterMidas(const RunSettings& settings, UserMessages& messages, const OsVersion& version) {
  if (!IsMidasSystem(version)) return MidasOutcome::NotNeeded;
  const std::string path = settings.AppDir + kMidasFileName;
  if (!FileExists(path)) return MidasOutcome::NotNeeded;
  if (SharedDllsKnowMidas(SharedDllNames())) return MidasOutcome::NotNeeded;

  switch (RegisterServerLibrary(path)) {
    case RegisterServerResult::Registered:
      return MidasOutcome::Registered;
    case RegisterServerResult::LoadFailed:
      ShowKorean(messages, texts::kMidasLoadFailed);
      return MidasOutcome::LoadFailed;
    case RegisterServerResult::NoExport:
      ShowKorean(messages, texts::kMidasNoExport);
      return MidasOutcome::NoExport;
    case RegisterServerResult::Failed:
      break;
  }
  ShowKorean(messages, texts::kMidasRegisterFailed);
  return MidasOutcome::Failed;
}

LaunchOutcome LaunchMainProgram(const RunSettings& settings, const RunResults& results,
                                UserMessages& messages) {
  const std::string mainPath = paths::Installed(settings.AppDir, settings.MainProgram);
  // With no MainProgram this tests AppDir itself, a folder: reported as
  // missing. A name outside the folder (or a device) is never started.
  if (settings.MainProgramRefused)
    LogMainProgramRefused(settings.MainProgram,
                          WhyNameIsRefused(settings.MainProgram, {settings.AppDir, settings.OwnName}));
  if (settings.MainProgramRefused || !FileExists(mainPath)) {
    ShowAboutMainProgram(settings, messages, texts::kProgramMissingSuffix);
    return LaunchOutcome::Missing;
  }

  if (std::optional<StartedProcess> process = StartMainProgram(settings)) {
    process->WaitForInputIdle();
    return LaunchOutcome::Started;
  }

  // The copy this run's install replaced is the last one known to work; it
  // is moved back, so the backup folder no longer holds it. A program this
  // run did not update (one that needs elevation, say) is left alone: its
  // backup is older than what the administrator put in place.
  if (!InstalledThisRun(results, settings.MainProgram) ||
      !PutBackupInPlace(paths::Backup(settings.AppDir, settings.MainProgram), mainPath)) {
    return LaunchOutcome::NoFallback;
  }
  if (StartMainProgram(settings)) return LaunchOutcome::StartedFromBackup;
  ShowAboutMainProgram(settings, messages, texts::kProgramNotStartableSuffix);
  return LaunchOutcome::NotStartable;
}

void FinishRunOnSystem(const RunSettings& settings, const RunResults& results, UserMessages& messages,
                       const OsVersion& version) {
  if (results.SelfUpdate) {
    RunGuarded(messages, [&] {
      if (!MakeSelfUpdateBatch(settings, paths::Staged(settings.AppDir, settings.OwnName),
                               settings.ExePath)) {
        ShowKorean(messages, texts::kSelfUpdateScriptFailed);
      }
    });
  }
  RunGuarded(messages, [&] { LogMidasOutcome(RegisterMidas(settings, messages, version)); });
  RunGuarded(messages, [&] { LogLaunchOutcome(LaunchMainProgram(settings, results, messages)); });
}

void FinishUpdateOnlyRun(const RunSettings& settings, const RunResults& results) {
  // A box would wait for ever where no one sees it; the log has every reason.
  StopErrorsAtBoundary(
      [&] {
        if (results.SelfUpdate)
          MakeSelfUpdateBatch(settings, paths::Staged(settings.AppDir, settings.OwnName), settings.ExePath);
        LogUpdateOnlyEnd(settings.MainProgram);
      },
      [](const std::string& error) { LogUpdateOnlyError(error); });
}

void FinishRun(const RunSettings& settings, const RunResults& results, UserMessages& messages) {
  OsVersion version;
  RunGuarded(messages, [&] { version = GetOsVersion(); });
  FinishRunOnSystem(settings, results, messages, version);
}

}  // namespace vx
