#include "core/run_log_block.h"

#include <chrono>
#include <cstdio>
#include <utility>

#include "core/app_paths.h"
#include "core/run_event.h"
#include "core/settings_table.h"
#include "net/request_log.h"
#include "sys/files.h"
#include "sys/ini_file.h"
#include "sys/run_log_trouble.h"
#include "sys/temp_folder.h"
#include "sys/text_rules.h"

namespace vx {
namespace {

constexpr char kArea[] = "run";

std::chrono::steady_clock::time_point g_runStart;
bool g_openedBeside = false;
// What the run's event names, kept from the settings as the block opens.
RunEnd g_runEnd;

std::string LevelName(LogLevel level) { return level == LogLevel::Debug ? "debug" : "normal"; }

}  // namespace

std::string RunLogPath(const RunSettings& settings) {
  return settings.AppDir + paths::ChangeExtension(settings.OwnName, ".log");
}

std::string FallbackRunLogPath(const RunSettings& settings) {
  const std::string folder = UserTempFolder();
  return folder.empty() ? std::string() : folder + paths::ChangeExtension(settings.OwnName, ".log");
}

LogLevel RunLogLevel(const RunSettings& settings) {
  // A level that policy set was read with the rest; the file is read again
  // otherwise, as it may have been written since.
  for (const SettingOrigin& origin : settings.SettingSources) {
    if (origin.Key == "LOG.LEVEL" && origin.Source == SettingSource::Policy)
      return ParseLogLevel(settings.LogLevelWord);
  }
  return ParseLogLevel(
      SettingsReader(paths::SettingsFile(settings.AppDir, settings.OwnName)).Word("LOG", "LEVEL"));
}

bool OpenRunLogBesideProgram(const std::string& exePath) {
  RunSettings where;
  where.AppDir = paths::FolderOfPath(exePath);
  where.OwnName = FileNamePart(exePath);
  g_openedBeside = ProcessLog().Open(RunLogPath(where), RunLogLevel(where));
  return g_openedBeside;
}

std::string SettingSourcesText(const RunSettings& settings) {
  std::string text;
  for (const SettingSource source : {SettingSource::Policy, SettingSource::Ini}) {
    std::string keys;
    for (const SettingOrigin& origin : settings.SettingSources) {
      if (origin.Source == source) keys += (keys.empty() ? "" : " ") + origin.Key;
    }
    if (!keys.empty()) text += to_string(source) + " " + keys + "; ";
  }
  return text + "default every other key";
}

namespace {

// The run's Application event (core/run_event.h), written as the run ends:
// after the main program has been started, so it costs the user no wait.
void WriteRunEvent() {
  g_runEnd.Outcome = NotedRunOutcome();
  g_runEnd.HadError = RunHadErrorLine();
  g_runEnd.FirstTrouble = RunFirstTroubleLine();
  const std::optional<RunEvent> event = RunEventFor(g_runEnd);
  if (!event) return;
  // An event that cannot be written changes nothing of the run.
  WriteApplicationEvent(kEventSourceName, event->Kind, event->Id, event->Text);
}

}  // namespace

void OpenRunLogBlock(const RunSettings& settings, const CancelRequest& cancel,
                     const std::vector<std::string>& arguments, std::string_view version) {
  g_runStart = std::chrono::steady_clock::now();
  g_runEnd = RunEnd{};
  g_runEnd.Program = settings.Caption;
  g_runEnd.Folder = settings.AppDir;
  g_runEnd.EveryRun = settings.EventLogEveryRun;
  const LogLevel level = RunLogLevel(settings);
  const bool opened = std::exchange(g_openedBeside, false);
  // A log that cannot be written beside the executable (a locked folder)
  // goes to the user's temporary folder, so the reason still reaches it.
  if (!opened && !ProcessLog().Open(RunLogPath(settings), level) &&
      !ProcessLog().Open(FallbackRunLogPath(settings), level)) {
    return;
  }

  Log(LogSeverity::Info, kArea, "VxUpdate " + std::string(version) + " started: " + settings.ExePath);
  const std::string settingsFile = paths::SettingsFile(settings.AppDir, settings.OwnName);
  const bool fromCommandLine = !arguments.empty() && !arguments.front().empty();
  Log(LogSeverity::Info, kArea,
      "settings " + settingsFile + (FileExists(settingsFile) ? "" : " (missing)") + ": URL " +
          net::UrlForLog(settings.BaseURL) + ", " + std::to_string(settings.FileNames.size()) +
          " files to check " +
          (fromCommandLine ? "(the file named on the command line)"
                           : "(section LIST and the updater's own)") +
          ", main program \"" + settings.MainProgram + "\", log level " + LevelName(level) +
          (settings.Window == WindowPolicy::WhenThereIsWork ? ", window only when there is work" : "") +
          ", sources: " + SettingSourcesText(settings));
  for (const std::string& warning : settings.SettingWarnings) Log(LogSeverity::Warn, "settings", warning);
  // An unsigned desk takes whatever the server, or anyone between, serves:
  // said at every run, so the log of any desk shows it.
  if (!settings.ManifestMode) {
    Log(LogSeverity::Warn, "settings",
        "[SERVER] PUBLICKEY is not set: this desk's updates are not verified (see docs/security.md)");
  }
  if (!settings.UnwritableFolder.empty()) {
    Log(LogSeverity::Error, kArea,
        settings.UnwritableFolder + ": nothing is checked or stored, the main program is started as it is");
  } else if (cancel.Requested()) {
    Log(LogSeverity::Error, kArea, "no main program to update (MAINPROGRAM empty): nothing is checked");
  }
}

void CloseRunLogBlock() {
  WriteRunEvent();
  if (LogEnabled(LogSeverity::Info)) {
    const auto taken =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - g_runStart);
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", static_cast<double>(taken.count()) / 1000.0);
    Log(LogSeverity::Info, kArea, std::string("run ended after ") + seconds + " s");
  }
  ProcessLog().Close();
}

}  // namespace vx
