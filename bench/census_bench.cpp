// `vxpublish census` alone, for census_bench.sh: the same command line and
// code, without the rest of the publisher's tool.
#include <iostream>
#include <string>
#include <vector>

#include "census/census_command.h"

int main(int argc, char** argv) {
  std::vector<std::string> args{"census"};
  args.insert(args.end(), argv + 1, argv + argc);
  return vx::publish::census::RunCensusCommandLine(
      args,
      [](const std::string& problem) {
        std::cerr << problem << "\n" << vx::publish::census::kCensusUsage;
        return 2;
      },
      std::cout, std::cerr);
}
