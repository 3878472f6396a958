/*
 * Answers RegisterMidas's two questions from the values passed in, without touching the system.
 */
#include "finish/midas_gate.h"

#include "sys/text_rules.h"

namespace vx {

bool IsMidasSystem(const OsVersion& version) { return version.Major == 5 && version.Minor == 1; }

bool SharedDllsKnowMidas(const std::vector<std::string>& valueNames) {
  for (const std::string& name : valueNames) {
    // Only the name is lowered, as kMidasFileName already is.
    if (LowerCase(name).find(kMidasFileName) != std::string::npos) return true;
  }
  return false;
}

}  // namespace vx
