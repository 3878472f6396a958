// The judgement of who may change a file, over access lists written out
// as the system gives them: one table, one case per way a list can let
// someone other than the administrators in, or keep them out.
#include "sys/access_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vx {
namespace {

// The accounts are kept as SID text because that is the form UntrustedChanger answers in, so a row
// can use the same constant in its list and as its expected answer.
constexpr char kUsers[] = "S-1-5-32-545";
constexpr char kAuthenticatedUsers[] = "S-1-5-11";
constexpr char kSomeUser[] = "S-1-5-21-1-2-3-1001";
// Differs from kSomeUser only in the last number, so a comparison that stopped short of the whole
// SID would mix up the run's account and another user.
constexpr char kRunAccount[] = "S-1-5-21-1-2-3-500";

// Next to this mask, kModify adds the write, append, attribute and delete bits (0x00010116), and
// kFull adds 0x000c0040 on top: changing the rights, taking ownership and deleting what a folder
// holds.
constexpr std::uint32_t kReadAndExecute = 0x001200a9;
constexpr std::uint32_t kModify = 0x001301bf;
constexpr std::uint32_t kFull = 0x001f01ff;

// An inherit-only entry does not apply to the object itself, just to what is later made inside it.
AccessEntry Allow(const char* who, std::uint32_t mask, bool inheritOnly = false) {
  return {AccessEntry::Kind::Allow, inheritOnly, mask, who};
}
AccessEntry Deny(const char* who, std::uint32_t mask) { return {AccessEntry::Kind::Deny, false, mask, who}; }

// An empty `untrusted` means the list lets nobody in who should be kept out; otherwise it is the
// exact text UntrustedChanger must return, which for an entry of a kind not understood is that
// entry's own description.
struct Case {
  const char* what;
  AccessList list;
  std::string untrusted;
};

TEST(AccessList, OnlyAdministratorsMayChangeWhatAnElevatedRunTrusts) {
  // Each list gives its owner, whether the list is absent, and its entries. The absent flag
  // matters because the entries are empty either way: true must name Everyone, false must name
  // nobody. Several rows grant a single right, such as 0x40 or 0x100, so a right dropped from the
  // judgement fails the row that names it.
  const std::vector<Case> cases = {
      {"administrators and SYSTEM full, users read",
       {kAdministratorsSid,
        false,
        {Allow(kSystemSid, kFull), Allow(kAdministratorsSid, kFull), Allow(kUsers, kReadAndExecute)}},
       ""},
      {"authenticated users may modify",
       {kAdministratorsSid, false, {Allow(kSystemSid, kFull), Allow(kAuthenticatedUsers, kModify)}},
       kAuthenticatedUsers},
      {"users may only add files (append right on a folder)",
       {kSystemSid, false, {Allow(kUsers, kReadAndExecute | 0x4)}},
       kUsers},
      {"a user may change the rights",
       {kSystemSid, false, {Allow(kSomeUser, kReadAndExecute | 0x00040000)}},
       kSomeUser},
      {"a user may take ownership", {kSystemSid, false, {Allow(kSomeUser, 0x00080000)}}, kSomeUser},
      {"a user may delete", {kSystemSid, false, {Allow(kSomeUser, 0x00010000)}}, kSomeUser},
      {"a user may delete what the folder holds", {kSystemSid, false, {Allow(kSomeUser, 0x40)}}, kSomeUser},
      {"a user may write attributes", {kSystemSid, false, {Allow(kSomeUser, 0x100)}}, kSomeUser},
      {"a user may write extended attributes", {kSystemSid, false, {Allow(kSomeUser, 0x10)}}, kSomeUser},
      {"generic write", {kSystemSid, false, {Allow(kUsers, 0x40000000)}}, kUsers},
      {"generic all", {kSystemSid, false, {Allow(kUsers, 0x10000000)}}, kUsers},
      {"no list at all: everyone may", {kAdministratorsSid, true, {}}, kEveryoneSid},
      {"an empty list: no one may", {kAdministratorsSid, false, {}}, ""},
      {"owned by a user, who may always rewrite the list",
       {kSomeUser, false, {Allow(kSystemSid, kFull)}},
       kSomeUser},
      {"owned by TrustedInstaller", {kTrustedInstallerSid, false, {Allow(kTrustedInstallerSid, kFull)}}, ""},
      {"inherit-only modify for users: every file the run makes inherits it",
       {kSystemSid, false, {Allow(kUsers, kModify, true)}},
       kUsers},
      {"creator owner full: the creator is the run itself",
       {kSystemSid, false, {Allow(kCreatorOwnerSid, kFull, true), Allow(kUsers, kReadAndExecute)}},
       ""},
      {"owner rights for a trusted owner", {kAdministratorsSid, false, {Allow(kOwnerRightsSid, kFull)}}, ""},
      {"a deny does not clear a grant",
       {kSystemSid, false, {Deny(kUsers, kModify), Allow(kUsers, kModify)}},
       kUsers},
      {"a deny alone grants nothing", {kSystemSid, false, {Deny(kUsers, kFull)}}, ""},
      {"a grant of a kind not understood",
       {kSystemSid, false, {{AccessEntry::Kind::Other, false, 0, "an allow entry of type 5"}}},
       "an allow entry of type 5"},
      {"the run's own account", {kRunAccount, false, {Allow(kRunAccount, kFull)}}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UntrustedChanger(c.list, kRunAccount), c.untrusted) << c.what;
  }
  // Without the run's account, its own grant is another user's.
  EXPECT_EQ(UntrustedChanger({kSystemSid, false, {Allow(kRunAccount, kModify)}}, ""), kRunAccount);
}

}  // namespace
}  // namespace vx
