#pragma once
// Reading the access list of a real file or folder (sys/access_list.h), and
// of a security descriptor in memory, which is how the tests build theirs.
#include <string>

#include "sys/access_list.h"

namespace vx {

// The owner and access list of `securityDescriptor` (a SECURITY_DESCRIPTOR).
AccessList AccessListOf(const void* securityDescriptor);

// The owner and access list of the file or folder at `path`, read through a
// handle that opens a link or a reparse point as itself. False, with
// `why`, when it cannot be read, or when `path` is a link or a reparse
// point: its target's rights are not what guards the name. `missing` is
// set, with false returned, when nothing is at `path`.
bool ReadAccessList(const std::string& path, AccessList& list, bool& missing, std::string& why);

// "DOMAIN\Name (S-1-...)" for a SID in its text form, or the text alone
// when the system cannot name it.
std::string DescribePrincipal(const std::string& sid);

}  // namespace vx
