#pragma once
// The commands of vxpublish and their command line:
//
//   vxpublish keygen KEYFILE
//   vxpublish publickey --key KEYFILE
//   vxpublish sign SERVERFOLDER --key KEYFILE [--expires DAYS | --expires-at TIME]
//                  [--sequence N] [--scope NAME] [--name MANIFEST] [--rollout PERCENT] [--no-patches]
//   vxpublish status SERVERFOLDER [--name MANIFEST]
//   vxpublish prune SERVERFOLDER --keep N [--name MANIFEST]
//   vxpublish renew ... (renew_command.h), vxpublish check ... (check_command.h)
//
// sign writes a format-2 list (signature inside, scope, docs/manifest.md):
// each file's bytes go to SERVERFOLDER/objects/SHA256 (never rewritten, never
// removed by sign), the list is kept as publications/SEQUENCE.manifest and
// then renamed over MANIFEST in one step. prune removes the objects that
// neither MANIFEST nor the newest N kept publications name, and the lists
// of the older ones.
//
// Results go to `out` (the PUBLICKEY= line, the summary), problems to `err`.
// Each returns the process exit code: 0 done, 1 failed, 2 bad command line.
#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "sys/file_time.h"

namespace vx::publish {

inline constexpr int kDefaultExpiryDays = 30;
inline constexpr int kMaxExpiryDays = 3650;
inline constexpr char kDefaultManifestName[] = "vxupdate.manifest";

struct SignRequest {
  std::string Folder;
  std::string KeyPath;
  std::string ManifestName = kDefaultManifestName;
  std::optional<std::uint64_t> Sequence;
  std::optional<int> ExpiresDays;
  std::optional<FileTime> ExpiresAt;
  std::optional<std::string> Scope;   // as given; default: the folder's own name, lower case
  std::optional<int> RolloutPercent;  // 0 to 100; rollout_publishing.h says what none means
  bool Patches = true;                // --no-patches: list no patches (patch_publishing.h)
};

struct PruneRequest {
  std::string Folder;
  std::string ManifestName = kDefaultManifestName;
  std::size_t Keep = 1;
};

// The UTC time as the decimal yyyymmddhhmmss: grows with every publication
// made at least a second after the last, with no state kept anywhere.
std::uint64_t SequenceFromTime(FileTime nowUtc);
// The sequence of a publication that names none: the time's, or one more than
// the folder's current manifest when that is already as high (a publication
// made with an explicit --sequence, or a publisher's clock set back).
std::uint64_t DefaultSequence(FileTime nowUtc, std::optional<std::uint64_t> previous);

int RunKeygen(const std::string& keyPath, std::ostream& out, std::ostream& err);
int RunPublicKey(const std::string& keyPath, std::ostream& out, std::ostream& err);
int RunSign(const SignRequest& request, FileTime nowUtc, std::ostream& out, std::ostream& err);
int RunPrune(const PruneRequest& request, std::ostream& out, std::ostream& err);

// Parses `args` (without the program name) and runs the command.
int RunCommandLine(const std::vector<std::string>& args, FileTime nowUtc, std::ostream& out,
                   std::ostream& err);

}  // namespace vx::publish
