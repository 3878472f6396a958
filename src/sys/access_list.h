#pragma once
// Who may change a file or a folder, as its access list says, and the
// judgement an elevated run makes of it: it trusts a file only when no one
// but the machine's administrators can change it. The judgement is plain
// data in, a principal out, so it is the same on every system; reading a
// real access list is sys/access_list_win.h's.
//
// The judgement is strict where the list is subtle: a deny entry never
// clears a grant (order and group membership decide that, and a refused
// run only asks the administrator to set the rights plainly), and an
// inherit-only entry counts, as it gives its rights to every file the run
// makes in the folder. Only CREATOR OWNER and CREATOR GROUP entries are
// passed over: on a child they become the creator, the elevated run itself.
#include <cstdint>
#include <string>
#include <vector>

namespace vx {

// The rights that change a file, a folder or who may: write or append data
// (add a file or a folder), write attributes or extended attributes,
// delete, delete a child, change the access list, take ownership, and the
// generic write and all.
inline constexpr std::uint32_t kChangingRights = 0x00000002u | 0x00000004u | 0x00000010u | 0x00000040u |
                                                 0x00000100u | 0x00010000u | 0x00040000u | 0x00080000u |
                                                 0x40000000u | 0x10000000u;

inline constexpr char kSystemSid[] = "S-1-5-18";
inline constexpr char kAdministratorsSid[] = "S-1-5-32-544";
inline constexpr char kTrustedInstallerSid[] =
    "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";
inline constexpr char kEveryoneSid[] = "S-1-1-0";
inline constexpr char kCreatorOwnerSid[] = "S-1-3-0";
inline constexpr char kCreatorGroupSid[] = "S-1-3-1";
inline constexpr char kOwnerRightsSid[] = "S-1-3-4";

struct AccessEntry {
  enum class Kind { Allow, Deny, Other };
  Kind Type = Kind::Allow;
  bool InheritOnly = false;
  std::uint32_t Mask = 0;
  std::string Principal;  // a SID in its "S-1-..." form
};

struct AccessList {
  std::string Owner;    // a SID; "" when the descriptor names none
  bool NoList = false;  // no access list at all: everyone may do everything
  std::vector<AccessEntry> Entries;
};

// The first principal, other than SYSTEM, Administrators, TrustedInstaller
// and `runAccount` (the account of the run that asks: it cannot be kept out
// of its own files), that may change the object: an owner outside them (an
// owner may always rewrite the list), an allow entry with a changing right,
// an allow entry of a kind not understood, or Everyone when there is no
// list. "" when only trusted principals may change it.
std::string UntrustedChanger(const AccessList& list, const std::string& runAccount);

}  // namespace vx
