// `vxpublish census LOG... [--json]` alone, for census_bench.sh: the same
// census code, without the rest of the publisher's tool.
#include <iostream>
#include <string>

#include "census/census_run.h"

int main(int argc, char** argv) {
  vx::publish::census::CensusRequest request;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--json") {
      request.Json = true;
    } else {
      request.Logs.push_back(arg);
    }
  }
  return vx::publish::census::RunCensus(request, std::cout, std::cerr);
}
