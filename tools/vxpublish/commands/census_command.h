#pragma once
// vxpublish census LOG... [--days N] [--json] [--html FILE]: reads the
// servers' access logs and reports which publication each desk holds and
// which desks fail and why (census/census_run.h). --days N (1 to 3660,
// default 7) is the window; --json prints one JSON object in place of the
// text report; --html also writes the page to FILE. Exit code: 0 done, 1 a
// file could not be read (the report is still printed), 2 bad command line.
#include <string>
#include <vector>

#include "commands/command_line.h"

namespace vx::publish {

// Parses "census LOG... [options]" (`args` with the command first) and runs
// it; 2 after printing the usage through the context's Usage.
int RunCensusCommandLine(const std::vector<std::string>& args, const CommandContext& context);

}  // namespace vx::publish
