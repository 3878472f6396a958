#include "sys/os_version.h"

namespace vx {

// No Windows version on the host.
OsVersion GetOsVersion() { return {}; }

}  // namespace vx
