#pragma once
// vxpublish renew SERVERFOLDER --key KEYFILE [--expires DAYS] [--name MANIFEST] [--state FILE] [--adopt]
//
// Signs the folder's current list again with a new sequence and a new
// expiry and nothing else changed: the same files, times, hashes, scope and
// every other line, the folder's files not even looked at, objects/ not
// touched. It is the step a scheduled task runs so that a list nobody
// publishes anew never expires on the desks. It renews only a list that
// the same key signed (its signature must verify with the key's public
// point) and whose every object is in objects/ with its listed size: a
// renewal never vouches for anything that was not published. The list
// must be the one the publisher's record last wrote (KEYFILE.state, or
// --state FILE; publication/record_start.h); the new sequence is above the
// record's, which renew then updates.
//
// Results go to `out`, problems to `err`; 0 done, 1 failed, 2 bad command line.
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "commands/command_line.h"
#include "publication/publication_folder.h"
#include "sys/file_time.h"

namespace vx::publish {

struct RenewRequest {
  std::string Folder;
  std::string KeyPath;
  std::string DelegationPath;  // --delegation: the key is a delegated one (keys/delegation_file.h)
  std::string ManifestName = kDefaultManifestName;
  int ExpiresDays = kDefaultExpiryDays;
  std::string StatePath;  // --state; empty: KeyPath + ".state"
  bool Adopt = false;     // --adopt: the folder's verified list is the new start
};

int RunRenew(const RenewRequest& request, FileTime nowUtc, std::ostream& out, std::ostream& err);

// `args` as RunCommandLine gets them ("renew" first).
int RunRenewCommandLine(const std::vector<std::string>& args, const CommandContext& context);

}  // namespace vx::publish
