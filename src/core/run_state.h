#pragma once
// Everything one run of the updater knows: the settings read at start, the
// files to check, the flags that steer the run, and the update entries of the
// check pass. Owned by the window object for the life of the program.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "net/network_options.h"
#include "net/request_limits.h"
#include "sys/file_time.h"
#include "trust/manifest.h"
#include "trust/manifest_acceptance.h"
#include "trust/p256_der.h"

namespace vx {

inline constexpr char kDefaultManifestName[] = "vxupdate.manifest";

// The number is also the index of the row's icon.
enum class EntryState { Pending = 0, Done = 1, Skipped = 2 };

// One checked file that is not current: one row of the file list.
struct UpdateEntry {
  std::string Name;              // file-name part of the target name
  std::int64_t RemoteSize = 0;   // bytes; 64-bit so files past 2 GiB show right
  bool RemoteSizeKnown = false;  // the server gave the size (else RemoteSize is 0)
  FileTime RemoteDate = 0;       // UTC, whole minutes
  std::string StatusText;        // "", "완료" or "파일없음" (code page 949)
  EntryState State = EntryState::Pending;
};

struct RunState {
  // Settings, written once before the worker exists.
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
  std::string TextFileExt;
  std::string DbAlias;
  std::string DbHost;
  std::string DbPort;
  std::string DbSID;
  bool RebootWhenSelfUpdate = true;  // read, consulted by no step
  net::RequestLimits Limits;         // time bounds of every request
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
  // The list the check pass accepted; written and read by the worker only.
  std::optional<Manifest> AcceptedManifest;

  // The window caption: the display name of the updated program.
  std::string Caption;
  // Full path of the running executable and its file-name part.
  std::string ExePath;
  std::string OwnName;

  // Flags of the run.
  bool SelfUpdate = false;  // written by the worker, read after it ended
  // File-name parts this run put in place (an interrupted install completed
  // at start, then the install pass); written before or by the worker, read
  // after it ended.
  std::vector<std::string> InstalledNames;
  std::atomic<bool> Aborted{false};  // written by both threads

  // Appended and changed only on the UI thread, in steps the worker waits for.
  std::vector<UpdateEntry> Entries;
};

}  // namespace vx
