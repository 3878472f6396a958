#pragma once
// The keys behind a list in the publisher's words, for status and check:
// the delegated key's generation, scope and expiry (with a warning
// kDelegationWarningDays before it), and the root in force after the list's
// root lines. Each line starts with `indent` and ends in LF.
#include <optional>
#include <string>

#include "sys/file_time.h"
#include "trust/manifest.h"
#include "trust/p256_der.h"

namespace vx::publish {

// `rootInForce`: the root a desk ends up trusting, when known (a verified
// list); else the list's last root line names it, or the desks' own key.
std::string KeyLinesText(const Manifest& list, FileTime nowUtc,
                         const std::optional<P256PublicKey>& rootInForce, const std::string& indent);

}  // namespace vx::publish
