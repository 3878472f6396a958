#include "core/run_settings.h"

#include <algorithm>
#include <cstddef>

#include "core/app_paths.h"
#include "core/name_rules.h"
#include "core/server_settings.h"
#include "core/texts.h"
#include "sys/files.h"
#include "sys/ini_file.h"
#include "sys/text_rules.h"
#include "trust/p256_der.h"

namespace vx {
namespace {

// Buffer sizes of the settings reads: values are cut to 2,047 bytes, and the
// key names of one section share a single buffer.
constexpr std::size_t kValueBufferSize = 2048;
constexpr std::size_t kKeyNamesBufferSize = 16384;

bool ContainsName(const std::vector<std::string>& names, const std::string& name) {
  const std::string lower = LowerCase(name);
  return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return LowerCase(n) == lower; });
}

// Listing a file twice would make the install pass back up the copy it had
// just put in place, so only the first of equal names is kept.
std::vector<std::string> WithoutRepeats(const std::vector<std::string>& names) {
  std::vector<std::string> kept;
  for (const auto& name : names) {
    if (!ContainsName(kept, name)) kept.push_back(name);
  }
  return kept;
}

std::string ReadText(const std::string& file, const char* section, const char* key,
                     const std::string& fallback) {
  return ReadIniString(file, section, key, fallback, kValueBufferSize);
}

void ReadManifestSettings(RunState& state, const std::string& file) {
  const std::string key = ReadText(file, "SERVER", "PUBLICKEY", "");
  state.ManifestMode = !key.empty();
  std::string error;
  state.PublicKey = state.ManifestMode ? ParseP256PublicKeyBase64(key, error) : std::nullopt;
  const std::string name = ReadText(file, "SERVER", "MANIFEST", "");
  state.ManifestName = name.empty() ? std::string(kDefaultManifestName) : name;
  const std::string scope = ReadText(file, "SERVER", "SCOPE", "");
  state.Scope.AcceptUnscoped = scope.empty();
  state.Scope.Name = scope.empty() ? ScopeOfUrl(state.BaseURL) : ManifestScopeName(scope);
}

void ReadSettings(RunState& state, const std::string& file) {
  state.Caption = ReadText(file, "PROGRAM", "PROGRAMNAME", state.Caption);
  state.MainProgram = ReadText(file, "PROGRAM", "MAINPROGRAM", "");
  state.BaseURL = UsableUrl(ReadText(file, "SERVER", "URL", ""));
  if (state.BaseURL.empty() || state.BaseURL.back() != '/') state.BaseURL += '/';
  state.RebootWhenSelfUpdate = ReadIniInt(file, "SERVER", "REBOOTWHENSELFUPDATE", 1) == 1;
  state.TextFileExt = ReadText(file, "SERVER", "TEXEFILEEXT", ".txt.ini");
  state.Limits = ReadRequestLimits(file);
  state.Network.Proxy = ReadText(file, "SERVER", "PROXY", "");
  // Relative to the application folder, like every file the run names.
  const std::string caFile = ReadText(file, "SERVER", "CAFILE", "");
  state.Network.CaFile = caFile.empty() ? std::string() : paths::Installed(state.AppDir, caFile);
  ReadManifestSettings(state, file);
  state.DbAlias = ReadText(file, "DB", "DEFNAME", "");
  state.DbHost = ReadText(file, "DB", "IP", "");
  state.DbPort = ReadText(file, "DB", "Port", "1521");
  state.DbSID = ReadText(file, "DB", "SID", "");
}

void TakeCommandLine(RunState& state, const std::vector<std::string>& arguments) {
  state.FileNames = {arguments.front()};
  state.MainProgram = arguments.front();
  state.MainParams.clear();
  for (std::size_t i = 1; i < arguments.size(); ++i) state.MainParams += "\"" + arguments[i] + "\" ";
}

// Without arguments the updater also checks itself and its own settings
// file, at their place in the list when listed there.
void TakeSettingsList(RunState& state, const std::string& file) {
  state.MainParams = ReadText(file, "PROGRAM", "PARAM", "");
  state.FileNames = WithoutRepeats(ReadIniKeyNames(file, "LIST", kKeyNamesBufferSize));
  if (!ContainsName(state.FileNames, state.OwnName)) state.FileNames.push_back(state.OwnName);
  const std::string ownSettings = paths::ChangeExtension(state.OwnName, ".ini");
  if (!ContainsName(state.FileNames, ownSettings)) state.FileNames.push_back(ownSettings);
}

// A refused name stays in the list at its place, so its row appears where
// the administrator wrote it; the rest of the run goes on without it.
void RefuseNamesOutsideTheFolder(RunState& state) {
  state.RefusedNames.clear();
  for (std::size_t i = 0; i < state.FileNames.size(); ++i) {
    if (!IsConfinedName(state.FileNames[i])) state.RefusedNames.push_back(i);
  }
  state.MainProgramRefused = !state.MainProgram.empty() && !IsConfinedName(state.MainProgram);
}

// The argument list ends at the first empty argument, as the splitting does.
std::vector<std::string> UpToFirstEmpty(const std::vector<std::string>& arguments) {
  const auto end =
      std::find_if(arguments.begin(), arguments.end(), [](const std::string& a) { return a.empty(); });
  return {arguments.begin(), end};
}

}  // namespace

void LoadRunSettings(RunState& state, const std::string& exePath, const std::vector<std::string>& arguments) {
  state.FileNames.clear();
  state.RefusedNames.clear();
  state.MainProgramRefused = false;
  state.Caption = texts::kApplicationTitle;
  state.ExePath = exePath;
  state.OwnName = FileNamePart(exePath);
  state.AppDir = paths::FolderOfPath(exePath);

  // Without both folders nothing is read, not even the command line, so the
  // run is aborted and no main program is started.
  const bool foldersMade =
      CreateFolders(paths::StagingFolder(state.AppDir)) && CreateFolders(paths::BackupFolder(state.AppDir));
  if (foldersMade) {
    const std::string settingsFile = paths::SettingsFile(state.AppDir, state.OwnName);
    ReadSettings(state, settingsFile);
    const auto given = UpToFirstEmpty(arguments);
    if (!given.empty()) {
      TakeCommandLine(state, given);
    } else {
      TakeSettingsList(state, settingsFile);
    }
    RefuseNamesOutsideTheFolder(state);
  }
  state.Aborted = state.MainProgram.empty();
}

}  // namespace vx
