#pragma once
// vxpublish prune SERVERFOLDER --keep N [--name MANIFEST]: removes what no
// list that may still be served names (publication/folder_prune.h).
#include <string>
#include <vector>

#include "commands/command_line.h"

namespace vx::publish {

int RunPruneCommandLine(const std::vector<std::string>& args, const CommandContext& context);

}  // namespace vx::publish
