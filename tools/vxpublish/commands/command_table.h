#pragma once
// vxpublish's commands, one entry each: its name, its lines of the usage
// text, and its reader of the command line (commands/command_line.h).
// Adding a command is a file in commands/ and an entry here.
//
//   vxpublish keygen | publickey         commands/key_commands.h
//   vxpublish sign | prune | status      commands/sign_command.h, prune_command.h, status_command.h
//   vxpublish renew | check              commands/renew_command.h, check_command.h
//   vxpublish census                     commands/census_command.h (the census itself: census/)
//   vxpublish help [COMMAND] | --help | -h, version | --version: answered here
//
// Each returns the process exit code: 0 done, 1 failed, 2 bad command line.
// Help that is asked for goes to `out` with 0; the usage after a bad command
// line goes to `err` with 2.
#include <ostream>
#include <string>
#include <vector>

#include "sys/file_time.h"

namespace vx::publish {

// Parses `args` (without the program name) and runs the command.
int RunCommandLine(const std::vector<std::string>& args, FileTime nowUtc, std::ostream& out,
                   std::ostream& err);

}  // namespace vx::publish
