#include "core/settings_loader.h"

#include <algorithm>
#include <cstddef>

#include "core/app_paths.h"
#include "core/folder_access.h"
#include "core/name_rules.h"
#include "core/server_settings.h"
#include "core/settings_policy.h"
#include "core/settings_table.h"
#include "core/texts.h"
#include "net/detected_proxy_memory.h"
#include "sys/files.h"
#include "sys/ini_file.h"
#include "sys/text_rules.h"
#include "trust/p256_der.h"
#include "trust/url_scope.h"

namespace vx {
namespace {

// The key names of one section share a single buffer.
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

void ReadManifestSettings(RunSettings& settings, SettingsReader& reader) {
  const std::string key = reader.Text("SERVER", "PUBLICKEY");
  settings.ManifestMode = !key.empty();
  settings.PublicKey.reset();
  if (settings.ManifestMode) {
    if (const auto publicKey = ParseP256PublicKeyBase64(key); publicKey.Ok())
      settings.PublicKey = publicKey.Value();
  }
  settings.ManifestName = reader.Text("SERVER", "MANIFEST");
  const std::string scope = reader.Text("SERVER", "SCOPE");
  settings.Scope.AcceptUnscoped = scope.empty();
  settings.Scope.Name = scope.empty() ? ScopeOfUrl(settings.BaseURL) : ManifestScopeName(scope);
  settings.Ring = reader.Text("SERVER", "RING");
  settings.DeskReport = reader.Word("SERVER", "REPORT") != "off";
}

// The name of the program's own policy key: its PROGRAMNAME as the settings
// file writes it (policy cannot name its own key), else the folder's name.
std::string PolicyProgramName(const RunSettings& settings, const std::string& file) {
  const std::string written = SettingsReader(file).Text("PROGRAM", "PROGRAMNAME");
  const std::string named(TrimBytes(written, " \t"));
  if (!named.empty() && named != texts::korean::kApplicationTitle) return named;
  std::string folder = settings.AppDir;
  while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
  return FileNamePart(folder);
}

void ReadProgramSettings(RunSettings& settings, SettingsReader& reader) {
  settings.Window =
      reader.Word("PROGRAM", "WINDOW") == "work" ? WindowPolicy::WhenThereIsWork : WindowPolicy::Always;
  settings.Language =
      reader.Word("PROGRAM", "LANGUAGE") == "en" ? texts::Language::English : texts::Language::Korean;
  settings.Contact = reader.Text("PROGRAM", "CONTACT");
  texts::UseTexts(settings.Language, settings.Contact);
  settings.EventLogEveryRun = reader.Word("PROGRAM", "EVENTLOG") == "all";
  // The fixed title in the chosen language unless the settings name one.
  settings.Caption = reader.Text("PROGRAM", "PROGRAMNAME");
  if (settings.Caption == texts::korean::kApplicationTitle) settings.Caption = texts::kApplicationTitle;
  settings.MainProgram = reader.Text("PROGRAM", "MAINPROGRAM");
}

void ReadSettings(RunSettings& settings, SettingsReader& reader) {
  ReadProgramSettings(settings, reader);
  settings.BaseURL = UsableUrl(reader.Text("SERVER", "URL"));
  if (settings.BaseURL.empty() || settings.BaseURL.back() != '/') settings.BaseURL += '/';
  settings.Mirrors = MirrorUrls(reader.Text("SERVER", "MIRRORS"));
  settings.RebootWhenSelfUpdate = reader.Flag("SERVER", "REBOOTWHENSELFUPDATE");
  settings.TextFileExt = reader.Text("SERVER", "TEXEFILEEXT");
  settings.Limits = ReadRequestLimits(reader);
  settings.ListTimeout = std::chrono::seconds(reader.Number("SERVER", "LISTTIMEOUT"));
  settings.Network.Proxy = reader.Text("SERVER", "PROXY");
  // Relative to the application folder, like every file the run names.
  const std::string caFile = reader.Text("SERVER", "CAFILE");
  settings.Network.CaFile = caFile.empty() ? std::string() : paths::Installed(settings.AppDir, caFile);
  settings.Network.Revocation = RevocationSetting(reader.Word("SERVER", "REVOCATION"));
  settings.Network.SignInToDetectedProxy = reader.Word("SERVER", "PROXYSIGNIN") == "any";
  settings.Network.DetectedProxyFile = paths::Staged(settings.AppDir, net::kDetectedProxyFileName);
  ReadManifestSettings(settings, reader);
  settings.DbAlias = reader.Text("DB", "DEFNAME");
  settings.DbHost = reader.Text("DB", "IP");
  settings.DbPort = reader.Text("DB", "Port");
  settings.DbSID = reader.Text("DB", "SID");
  // Read here only for its warning: the run log reads its level itself,
  // before anything else is written (core/run_log_block.h).
  settings.LogLevelWord = reader.Word("LOG", "LEVEL");
  settings.SettingWarnings.insert(settings.SettingWarnings.end(), reader.Warnings().begin(),
                                  reader.Warnings().end());
  if (const std::string other = MirrorOfOtherScheme(settings.BaseURL, settings.Mirrors); !other.empty()) {
    settings.SettingWarnings.push_back("[SERVER] MIRRORS: " + other + " does not share the scheme of URL " +
                                       settings.BaseURL + "; no mirror is used, only URL");
    settings.Mirrors.clear();
  }
}

void TakeCommandLine(RunSettings& settings, const std::vector<std::string>& arguments) {
  settings.FileNames = {arguments.front()};
  settings.MainProgram = arguments.front();
  settings.MainParams.clear();
  for (std::size_t i = 1; i < arguments.size(); ++i) settings.MainParams += "\"" + arguments[i] + "\" ";
}

// Without arguments the updater also checks itself and its own settings
// file, at their place in the list when listed there.
void TakeSettingsList(RunSettings& settings, const std::string& file, SettingsReader& reader) {
  settings.MainParams = reader.Text("PROGRAM", "PARAM");
  settings.FileNames = WithoutRepeats(ReadIniKeyNames(file, "LIST", kKeyNamesBufferSize));
  if (!ContainsName(settings.FileNames, settings.OwnName)) settings.FileNames.push_back(settings.OwnName);
  const std::string ownSettings = paths::ChangeExtension(settings.OwnName, ".ini");
  if (!ContainsName(settings.FileNames, ownSettings)) settings.FileNames.push_back(ownSettings);
}

// A refused name stays in the list at its place, so its row appears where
// the administrator wrote it; the rest of the run goes on without it.
void RefuseNamesOutsideTheFolder(RunSettings& settings) {
  settings.RefusedNames.clear();
  // One read of each folder for the whole list, not a look per name.
  const OwnFolderAliases aliases = ReadOwnFolderAliases(settings.AppDir);
  const OwnFiles own{settings.AppDir, settings.OwnName, &aliases};
  for (std::size_t i = 0; i < settings.FileNames.size(); ++i) {
    if (!IsConfinedName(settings.FileNames[i], own)) settings.RefusedNames.push_back(i);
  }
  settings.MainProgramRefused = !settings.MainProgram.empty() && !IsConfinedName(settings.MainProgram, own);
}

// The argument list ends at the first empty argument, as the splitting does.
std::vector<std::string> UpToFirstEmpty(const std::vector<std::string>& arguments) {
  const auto end =
      std::find_if(arguments.begin(), arguments.end(), [](const std::string& a) { return a.empty(); });
  return {arguments.begin(), end};
}

}  // namespace

void LoadRunSettings(RunSettings& settings, CancelRequest& cancel, const std::string& exePath,
                     const std::vector<std::string>& arguments, bool appFolderWritten) {
  settings.FileNames.clear();
  settings.RefusedNames.clear();
  settings.MainProgramRefused = false;
  settings.SettingWarnings.clear();
  settings.Caption = texts::kApplicationTitle;
  settings.Window = WindowPolicy::Always;
  settings.ExePath = exePath;
  settings.OwnName = FileNamePart(exePath);
  settings.AppDir = paths::FolderOfPath(exePath);

  // A folder that cannot be written still has its settings read: the run
  // checks and stores nothing, and the main program is started all the same.
  settings.UnwritableFolder = WhyFoldersCannotBeWritten(settings.AppDir, appFolderWritten);
  const std::string settingsFile = paths::SettingsFile(settings.AppDir, settings.OwnName);
  const SettingsPolicy policy = SettingsPolicy::Read(PolicyProgramName(settings, settingsFile));
  settings.SettingWarnings = policy.Warnings();
  SettingsReader reader(settingsFile, &policy);
  ReadSettings(settings, reader);
  const auto given = UpToFirstEmpty(arguments);
  if (!given.empty()) {
    TakeCommandLine(settings, given);
  } else {
    TakeSettingsList(settings, settingsFile, reader);
  }
  settings.SettingSources = reader.Sources();
  RefuseNamesOutsideTheFolder(settings);
  if (settings.MainProgram.empty() || !settings.UnwritableFolder.empty()) cancel.Request();
}

}  // namespace vx
