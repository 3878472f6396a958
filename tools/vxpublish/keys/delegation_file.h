#pragma once
// The delegation file: what the offline root hands the signing machine, so
// that `sign` and `renew` put the root's lines into every list they sign.
// Plain text, LF-terminated lines:
//
//   vxupdate-delegation 1
//   signed-by MFkwEw...==                    the root in force, which signed the key line
//   root MFkwEw...== MEUCIQ...==             the root's rotations, oldest first (none or more)
//   key 2 2025-06-30T00:00:00Z sales MFkw... MEUCIQ...==
//
// The root and key lines are exactly the list's own (trust/manifest.h); they
// are read by the list's own parser and their signatures checked when the
// file is read: the chain must end at the signed-by root and that root must
// have signed the key line. The signed-by line lets the signing machine tell
// its own earlier lists from others' without holding the root's private half.
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "trust/manifest.h"
#include "trust/p256_der.h"

namespace vx::publish {

struct Delegation {
  P256PublicKey SignedBy;
  std::vector<ManifestRootStep> RootSteps;
  ManifestDelegation Key;
};

std::string FormatDelegationFile(const Delegation& delegation);
// nullopt with `error` for anything FormatDelegationFile would not write or
// whose signatures do not hold.
std::optional<Delegation> ParseDelegationFile(std::string_view text, std::string& error);

// The delegation file at `path` for the signing key `signing`, ready to
// go into a list of `scope` expiring at `listExpires`: nullopt after a
// message when it cannot be read, is for another key or scope ("" checks
// none), or has
// expired; a warning when it expires within kDelegationWarningDays or before
// the list.
inline constexpr int kDelegationWarningDays = 14;
std::optional<Delegation> LoadDelegation(const std::string& path, const P256PublicKey& signing,
                                         const std::string& scope, FileTime nowUtc, FileTime listExpires,
                                         std::ostream& err);
// The list's own lines from the delegation; none when nullopt (the list is
// then signed by the root itself).
void PutDelegation(Manifest& list, const std::optional<Delegation>& delegation);

// Root lines as rotate-root prints them (one or more, in order, nothing
// else); nullopt with `error`. Their signatures are checked with the chain.
std::optional<std::vector<ManifestRootStep>> ParseRootLines(std::string_view text, std::string& error);

// Checks that `steps` lead from their first signer to `last`, each signed by
// the one before; the first step's signer is not known here (the desks'
// settings hold it). "" when they do, else the problem.
std::string RootChainProblem(const std::vector<ManifestRootStep>& steps, const P256PublicKey& last);

}  // namespace vx::publish
