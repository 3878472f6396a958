#pragma once
// The fixed settings of one run: what the settings file, the command line
// and the executable's place say. Written once, before the worker exists;
// from then on every part of the program only reads them.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/setting_source.h"
#include "core/texts.h"
#include "net/network_options.h"
#include "net/request_limits.h"
#include "trust/manifest_acceptance.h"
#include "trust/p256_der.h"
#include "trust/server_layout.h"

namespace vx {

// When the run's window is made: at every start, or only once there is
// something to show (a file to fetch, a message box, a check that takes
// long); a run with nothing to do then starts the main program unseen.
enum class WindowPolicy { Always, WhenThereIsWork };

struct RunSettings {
  std::string AppDir;  // always ends in "\"
  std::vector<std::string> FileNames;
  // Positions in FileNames, ascending, of the names the name rule refused
  // (core/name_rules.h): each keeps its place and gets its "파일없음" row
  // there, without a request.
  std::vector<std::size_t> RefusedNames;
  std::string MainProgram;
  bool MainProgramRefused = false;  // by the same rule: never started
  std::string MainParams;
  std::string BaseURL;  // always ends in "/" once settings are read
  // [SERVER] MIRRORS: further server folders tried after BaseURL when it
  // fails, in order; each ends in "/" (worker/fetch/server_failover.h).
  std::vector<std::string> Mirrors;
  std::string TextFileExt;
  std::string DbAlias;
  std::string DbHost;
  std::string DbPort;
  std::string DbSID;
  bool RebootWhenSelfUpdate = true;  // read, consulted by no step
  net::RequestLimits Limits;         // time bounds of every request
  // The most a request for the signed list may take from its start to its
  // last byte: a list trickled at the minimum rate would otherwise hold the
  // main program back for as long as 16 MiB take at that rate.
  std::chrono::seconds ListTimeout{60};
  // How the server is reached: the PROXY setting as written (empty: the
  // user's system proxy; "none": direct) and the full path of the CAFILE
  // (extra trusted roots for https; empty: none).
  net::NetworkOptions Network;
  // The signed manifest mode, on when [SERVER] PUBLICKEY= is set: the check
  // reads the publisher's signed list instead of asking per file, and every
  // fetched byte must match it. A key that does not parse keeps the mode on
  // with no key, so every check fails: never a fallback to unsigned checks.
  bool ManifestMode = false;
  std::optional<P256PublicKey> PublicKey;
  std::string ManifestName = kDefaultManifestName;  // format 1's signature: this + ".sig"
  // The server folder a format-2 list must be signed for: [SERVER] SCOPE=,
  // or where that is not set the last folder of the URL (and then an
  // unscoped format-1 list is still accepted).
  DeskScope Scope;
  // [SERVER] RING as written: "early" desks follow a staged release at any
  // share above 0, "late" ones only at 100%; empty: the desk's bucket decides.
  std::string Ring;
  // [SERVER] REPORT: every value but "off" sends the desk's report header
  // (core/desk_report.h) with the list request or the first HEAD of a run.
  bool DeskReport = true;

  // The window caption: the display name of the updated program. The fixed
  // title until the settings name one, so a run whose settings could not be
  // read still has it.
  std::string Caption = texts::kApplicationTitle.Text();
  WindowPolicy Window = WindowPolicy::Always;
  // [PROGRAM] LANGUAGE: the language of the fixed texts (core/texts.h).
  texts::Language Language = texts::Language::Korean;
  // [PROGRAM] CONTACT: who the "cannot reach the server" box names; empty:
  // the fixed contact of the texts.
  std::string Contact;
  // [PROGRAM] EVENTLOG=all: every run writes its Application event, not only
  // one that ends in trouble.
  bool EventLogEveryRun = false;
  // Where each key of the table came from, in the table's order of reading
  // (core/setting_source.h); the run log's settings line names them.
  std::vector<SettingOrigin> SettingSources;
  // [LOG] LEVEL as read (policy, file or default).
  std::string LogLevelWord = "normal";
  // The values the settings file holds that could not be read as their keys
  // ask (core/settings_table.h), one text each; the run log's first lines.
  std::vector<std::string> SettingWarnings;
  // Why the application folder, Update\ or Backup\ cannot be written, for
  // the run log; empty when they can. Such a run checks and stores nothing,
  // shows nothing of its own and starts the main program.
  std::string UnwritableFolder;
  // Full path of the running executable and its file-name part.
  std::string ExePath;
  std::string OwnName;
};

}  // namespace vx
