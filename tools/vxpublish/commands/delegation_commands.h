#pragma once
// The root's commands, run on the offline machine that holds the root key
// (docs/keys.md):
//   vxpublish delegate ROOT.pem SIGNING.pub --generation N --expires DATE
//                      [--scope S] [--roots FILE] [--out FILE]
//       writes the delegation file (keys/delegation_file.h) that lets the
//       signing key sign lists of scope S ("*": every folder) until DATE;
//       FILE of --roots holds the root lines of earlier rotations, ending at
//       ROOT.pem's public key. Without --out the file goes to the output.
//   vxpublish rotate-root OLD.pem NEW.pub
//       prints the root line that hands the root's role to NEW.pub.
#include <string>
#include <vector>

#include "commands/command_line.h"

namespace vx::publish {

int RunDelegateCommandLine(const std::vector<std::string>& args, const CommandContext& context);
int RunRotateRootCommandLine(const std::vector<std::string>& args, const CommandContext& context);

}  // namespace vx::publish
