#pragma once
// vxpublish status SERVERFOLDER [--name MANIFEST] [--pubkey KEY]: what desks
// are offered now and what the folder holds, for an admin in the middle of a
// staged release. Prints the current list (sequence, expiry, scope, files,
// the share and the stable set of a staged release), every kept publication
// with its share, and the number and total size of the objects. Reads only.
// With the publisher's key the lists are verified as sign and prune verify
// them (kept_publications.h) and those that fail are named and left out;
// without it they are only read, and the output says they are unverified.
// Exits 1 when a list is refused or cannot be read.
#include <ostream>
#include <string>
#include <vector>

#include "commands/command_line.h"
#include "sys/file_time.h"
#include "trust/p256_der.h"

namespace vx::publish {

// `key` may be null: the lists are then read, not verified.
int RunStatus(const std::string& folder, const std::string& manifestName, const P256PublicKey* key,
              FileTime nowUtc, std::ostream& out, std::ostream& err);

// Parses "status SERVERFOLDER [--name MANIFEST] [--pubkey KEY]" (`args` with the command
// first) and runs it; 2 after printing the usage through `usage`.
int RunStatusCommandLine(const std::vector<std::string>& args, const CommandContext& context);

}  // namespace vx::publish
