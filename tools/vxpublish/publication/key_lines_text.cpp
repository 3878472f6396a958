/*
 * Puts the keys behind a list into indented text lines: first the delegation or its absence, with
 * a warning when it runs out soon, then the root in force.
 */
#include "publication/key_lines_text.h"

#include "keys/delegation_file.h"
#include "sys/base64.h"

namespace vx::publish {

std::string KeyLinesText(const Manifest& list, FileTime nowUtc,
                         const std::optional<P256PublicKey>& rootInForce, const std::string& indent) {
  std::string out;
  if (const auto& key = list.Delegation) {
    // Negative once the delegation has expired. The division below drops part days, so 36 hours
    // left reads "1 days left" and the last 24 hours read "0 days left".
    const FileTime left = key->Expires - nowUtc;
    out +=
        indent + "key generation " + std::to_string(key->Generation) + ", scope " + key->Scope +
        ", delegation expires " + FormatManifestTime(key->Expires) +
        (left <= 0 ? " (EXPIRED)" : " (" + std::to_string(left / (86400 * kTicksPerSecond)) + " days left)") +
        "\n";
    // An expired delegation gets no warning, as its line already says EXPIRED.
    if (left > 0 && left < kDelegationWarningDays * 86400 * kTicksPerSecond)
      out += indent + "warning: the delegation expires within " + std::to_string(kDelegationWarningDays) +
             " days; have the root sign a new one (vxpublish delegate)\n";
  } else {
    out += indent + "key: signed by the root itself (no key line)\n";
  }
  std::optional<P256PublicKey> root = rootInForce;
  // The caller's root wins; the last root step counts only without one.
  if (!root && !list.RootSteps.empty()) root = list.RootSteps.back().Key;
  out += indent + "root in force " +
         (root ? EncodeBase64(EncodeP256PublicKeyInfo(*root)) : std::string("the desks' PUBLICKEY")) + " (" +
         std::to_string(list.RootSteps.size()) + " root lines)\n";
  return out;
}

}  // namespace vx::publish
