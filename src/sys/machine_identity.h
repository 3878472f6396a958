#pragma once
// The machine's own identity, stable across runs and users, for dealing
// desks into the buckets of a staged release. On Windows it is the value
// MachineGuid of HKLM\SOFTWARE\Microsoft\Cryptography (read from the 64-bit
// registry view on 64-bit Windows, where it lives), which Windows setup
// writes once per installation; where it is missing or unreadable, the
// computer name stands in (unique on a domain, but shared by clones of one
// image until renamed). Natively: /etc/machine-id, else the host name.
// Source names which one was read, for the run log; both empty when none.
#include <string>

namespace vx {

struct MachineIdentity {
  std::string Value;
  std::string Source;  // e.g. "MachineGuid", "computer name"
};

MachineIdentity ReadMachineIdentity();

}  // namespace vx
