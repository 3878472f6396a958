#include "core/run_log_block.h"

#include <chrono>
#include <cstdio>
#include <utility>

#include "core/app_paths.h"
#include "core/settings_table.h"
#include "net/request_log.h"
#include "sys/files.h"
#include "sys/ini_file.h"
#include "sys/temp_folder.h"
#include "sys/text_rules.h"

namespace vx {
namespace {

constexpr char kArea[] = "run";

std::chrono::steady_clock::time_point g_runStart;
bool g_openedBeside = false;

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

void OpenRunLogBlock(const RunSettings& settings, const CancelRequest& cancel,
                     const std::vector<std::string>& arguments, std::string_view version) {
  g_runStart = std::chrono::steady_clock::now();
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
          (settings.Window == WindowPolicy::WhenThereIsWork ? ", window only when there is work" : ""));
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
