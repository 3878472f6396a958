#include <chrono>
#include <iostream>

#include "commands/command_table.h"
#include "publication/patch_maker.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  // Not in the usage text: a tool for trying patches by hand.
  if (!args.empty() && args[0] == "make-patch") {
    return vx::publish::RunMakePatch({args.begin() + 1, args.end()}, std::cout, std::cerr);
  }
  // system_clock counts from 1970; FileTime ticks from 1601, in 100 ns.
  const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
  const vx::FileTime now = vx::CivilToFileTime({1970, 1, 1, 0, 0, 0}) +
                           std::chrono::duration_cast<std::chrono::nanoseconds>(sinceEpoch).count() / 100;
  return vx::publish::RunCommandLine(args, now, std::cout, std::cerr);
}
