/*
 * Takes the first line of /etc/machine-id, or the host name when that line is missing or empty.
 */
#include <unistd.h>

#include <fstream>

#include "sys/machine_identity.h"

namespace vx {

MachineIdentity ReadMachineIdentity() {
  std::string id;
  if (std::ifstream file("/etc/machine-id"); file && std::getline(file, id) && !id.empty())
    return {id, "machine-id"};
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) == 0 && name[0] != '\0') return {name, "host name"};
  return {};
}

}  // namespace vx
