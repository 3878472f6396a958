/*
 * Reports a default identity: not elevated, with an empty account.
 */
#include "sys/run_identity.h"

namespace vx {

RunIdentity CurrentRunIdentity() { return {}; }

}  // namespace vx
