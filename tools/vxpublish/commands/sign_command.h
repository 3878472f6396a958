#pragma once
// vxpublish sign SERVERFOLDER --key KEYFILE [--expires DAYS | --expires-at TIME]
//                [--sequence N] [--scope NAME] [--name MANIFEST] [--rollout PERCENT] [--no-patches]
//                [--state FILE] [--adopt]
//
// Writes a format-2 list (signature inside, scope, docs/manifest.md): each
// file's bytes go to SERVERFOLDER/objects/SHA256 (never rewritten, never
// removed by sign), the list is kept as publications/SEQUENCE.manifest and
// then renamed over MANIFEST in one step (publication/publication_folder.h).
// The next sequence and the stable set come from the publisher's record
// (KEYFILE.state, or --state FILE; publication/record_start.h says when it
// refuses and what --adopt does), which is written after the list.
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "commands/command_line.h"
#include "sys/file_time.h"
#include "trust/server_layout.h"

namespace vx::publish {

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
  std::string StatePath;              // --state; empty: KeyPath + ".state"
  bool Adopt = false;                 // --adopt: the folder's verified list is the new start
  std::string DelegationPath;         // --delegation: the key is a delegated one (keys/delegation_file.h)
};

// The summary goes to `out`, problems to `err`; 0 done, 1 failed.
int RunSign(const SignRequest& request, FileTime nowUtc, std::ostream& out, std::ostream& err);

int RunSignCommandLine(const std::vector<std::string>& args, const CommandContext& context);

}  // namespace vx::publish
