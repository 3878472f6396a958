#include "alias/tns_names.h"

#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "alias/alias_log.h"
#include "alias/tns_names_file.h"
#include "alias/tns_names_text.h"
#include "core/texts.h"
#include "sys/code_page.h"
#include "sys/error_boundary.h"
#include "sys/files.h"
#include "sys/ini_file.h"
#include "sys/registry.h"

namespace vx {
namespace {

constexpr char kHomesKey[] = "SOFTWARE\\ORACLE\\ALL_HOMES";

bool SameAsciiName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const char x = a[i] >= 'a' && a[i] <= 'z' ? static_cast<char>(a[i] - 0x20) : a[i];
    const char y = b[i] >= 'a' && b[i] <= 'z' ? static_cast<char>(b[i] - 0x20) : b[i];
    if (x != y) return false;
  }
  return true;
}

// The number of the client's last installed home. A value of another type
// than text counts as home 0; a missing value as the empty number.
std::string LastHomeNumber(const RegistryKey& homes) {
  if (auto number = homes.ReadText("LAST_HOME")) return *number;
  for (const auto& name : homes.ValueNames()) {
    if (SameAsciiName(name, "LAST_HOME")) return "0";
  }
  return "";
}

// The client's home folder. The keys are opened for reading only (users
// without administrator rights cannot open them for writing) and are released
// when this returns, before any file is touched. An empty or missing path
// would point at the root of the current drive, so it means no client.
std::optional<std::string> FindClientHome() {
  const auto homes = RegistryKey::OpenLocalMachine(kHomesKey);
  if (!homes) return std::nullopt;
  const auto home = homes->OpenSubKey("ID" + LastHomeNumber(*homes));
  if (!home) return std::nullopt;
  auto path = home->ReadText("PATH");
  if (!path || path->empty()) return std::nullopt;
  return path;
}

void Check(const RunSettings& settings, UserMessages& messages) {
  const std::string alias =
      ReadIniString(settings.AppDir + "Main.ini", "MAIN", "DATABASE", settings.DbAlias, 2048);
  // A program without a database needs no client: no registry read, no box.
  if (alias.empty()) {
    LogAliasStep(LogSeverity::Info,
                 "no database alias ([DB] DEFNAME and Main.ini's DATABASE are empty): "
                 "the Oracle step is skipped");
    return;
  }

  const auto home = FindClientHome();
  const std::string folder = home ? *home + "\\network\\ADMIN" : std::string();
  if (!home || !FolderExists(folder)) {
    LogAliasStep(LogSeverity::Warn, home ? "no Oracle client: its folder " + folder + " is missing"
                                         : std::string("no Oracle client home in the registry"));
    messages.ShowRunMessage(
        WideFromKorean(std::string(texts::kOracleMissingLine1) + "\r" + texts::kOracleMissingLine2.Text()));
    return;
  }

  // A configuration folder without the file gets one holding the entry. A
  // file an earlier rewrite left under its backup name is put back first.
  const std::string file = folder + "\\TNSNames.ora";
  if (!RestoreAliasFile(file)) {
    messages.ShowStandardError("Cannot open file \"" + file + "\"");
    return;
  }
  const bool exists = FileExists(file);
  AliasFileText text;
  if (exists) {
    const auto bytes = ReadWholeFile(file);
    if (!bytes) {
      LogAliasFileFailure("read", file);
      messages.ShowStandardError("Cannot open file \"" + file + "\"");
      return;
    }
    text = ReadAliasFileText(*bytes);
  }

  if (HasEntryFor(text.Lines, alias)) {
    LogAliasStep(LogSeverity::Info, file + " has an entry for " + alias);
    return;
  }
  if (settings.DbHost.empty() || settings.DbPort.empty() || settings.DbSID.empty()) {
    LogAliasStep(LogSeverity::Info,
                 "no entry for \"" + alias + "\" in " + file + "; section DB is incomplete, none added");
    return;
  }
  if (text.Utf16) {
    LogAliasFileFailure("rewrite UTF-16", file);
    messages.ShowStandardError("Cannot write file \"" + file + "\": UTF-16 text is left unchanged");
    return;
  }

  for (auto& line : TnsEntryLines(alias, settings.DbHost, settings.DbPort, settings.DbSID))
    text.Lines.push_back(std::move(line));
  if (!RewriteAliasFile(file, WriteAliasFileText(text), exists, ReplaceFileWith)) {
    LogAliasFileFailure("write", file);
    messages.ShowStandardError("Cannot write file \"" + file + "\"");
    return;
  }
  LogAliasStep(LogSeverity::Info, "entry for " + alias + " added to " + file);
}

}  // namespace

void CheckTnsNames(const RunSettings& settings, UserMessages& messages) {
  // The alias is a convenience for the main program: nothing here may keep
  // the update run from starting.
  StopErrorsAtBoundary([&] { Check(settings, messages); },
                       [&](const std::string& error) { messages.ShowStandardError(error); });
}

}  // namespace vx
