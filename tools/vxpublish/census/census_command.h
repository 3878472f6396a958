#pragma once
// vxpublish census LOG... [--days N] [--json] [--html FILE]
//
// Reads the servers' access logs (plain or gzip, any number, any order; the
// log lines to add: docs/census.md) and reports the fleet as of the newest
// line: the text report on `out`, or with --json one JSON object; --html
// also writes the page to FILE. Files that cannot be read are named on
// `err` and the rest still counted. Exit code: 0 done, 1 a file could not
// be read (the report is still printed), 2 bad command line.
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace vx::publish::census {

inline constexpr int kDefaultDays = 7;
inline constexpr char kCensusUsage[] =
    "  vxpublish census LOG... [--days N] [--json] [--html FILE]\n"
    "      reads access logs (nginx, Apache, IIS, Squid; plain or gzip) that log the\n"
    "      VxUpdate-Desk header and reports which publication each desk holds and which\n"
    "      desks fail and why, over the last N days (default 7) up to the newest line\n";

// `args` starts with "census"; `usage` prints the problem and the usage and
// returns 2.
int RunCensusCommandLine(const std::vector<std::string>& args,
                         const std::function<int(const std::string&)>& usage, std::ostream& out,
                         std::ostream& err);

}  // namespace vx::publish::census
