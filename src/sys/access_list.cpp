#include "sys/access_list.h"

namespace vx {
namespace {

bool Trusted(const std::string& principal, const std::string& runAccount) {
  return principal == kSystemSid || principal == kAdministratorsSid || principal == kTrustedInstallerSid ||
         (!runAccount.empty() && principal == runAccount);
}

}  // namespace

std::string UntrustedChanger(const AccessList& list, const std::string& runAccount) {
  if (list.NoList) return kEveryoneSid;
  // The owner's implicit right to change the list stands unless an OWNER
  // RIGHTS entry replaces it; an owner outside the trusted ones is refused
  // either way, as that entry may grant as much.
  if (!list.Owner.empty() && !Trusted(list.Owner, runAccount)) return list.Owner;
  for (const AccessEntry& entry : list.Entries) {
    if (entry.Type == AccessEntry::Kind::Deny) continue;
    if (entry.Principal == kCreatorOwnerSid || entry.Principal == kCreatorGroupSid) continue;
    // OWNER RIGHTS are the owner's, judged above.
    const std::string& who =
        entry.Principal == kOwnerRightsSid && !list.Owner.empty() ? list.Owner : entry.Principal;
    if (Trusted(who, runAccount)) continue;
    if (entry.Type == AccessEntry::Kind::Other || (entry.Mask & kChangingRights) != 0) return who;
  }
  return {};
}

}  // namespace vx
