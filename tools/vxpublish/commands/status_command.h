#pragma once
// vxpublish status SERVERFOLDER [--name MANIFEST]: what desks are offered
// now and what the folder holds, for an admin in the middle of a staged
// release. Prints the current list (sequence, expiry, scope, files, the
// share and the stable set of a staged release), every kept publication
// with its share, and the number and total size of the objects. Reads only.
#include <ostream>
#include <string>
#include <vector>

#include "commands/command_line.h"
#include "sys/file_time.h"

namespace vx::publish {

int RunStatus(const std::string& folder, const std::string& manifestName, FileTime nowUtc, std::ostream& out,
              std::ostream& err);

// Parses "status SERVERFOLDER [--name MANIFEST]" (`args` with the command
// first) and runs it; 2 after printing the usage through `usage`.
int RunStatusCommandLine(const std::vector<std::string>& args, const CommandContext& context);

}  // namespace vx::publish
