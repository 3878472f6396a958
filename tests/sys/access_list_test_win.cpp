// Access lists built from SDDL by the system's own converter and read back
// through the real security API, then judged: the lists an administrator
// meets on a desk, one row each.
#include "sys/access_list_win.h"

#include <windows.h>

#include <sddl.h>

#include <gtest/gtest.h>

#include <string>

#include "support/temp_folder.h"
#include "sys/run_identity.h"

namespace vx {
namespace {

// Carries the "O:" of the owner part, so a row has to append just its "D:" part.
constexpr char kTrustedInstallerOwner[] = "O:S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";

// Turns one SDDL text into a descriptor, reads it with AccessListOf and returns the verdict of
// UntrustedChanger. With runAccount left empty, no account is excepted as the run's own.
std::string JudgeSddl(const std::string& sddl, const std::string& runAccount = {}) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1, &descriptor,
                                                              nullptr)) {
    // This text equals no expected verdict, so a row whose SDDL cannot be converted fails and
    // shows the error instead of passing as "nobody".
    return "unreadable SDDL, error " + std::to_string(::GetLastError());
  }
  // The verdict is taken before LocalFree, since the converter allocated the descriptor and its
  // contents are gone after that call.
  const std::string verdict = UntrustedChanger(AccessListOf(descriptor), runAccount);
  ::LocalFree(descriptor);
  // A string of its own, so it stays valid once the descriptor is freed.
  return verdict;
}

// The rows use SDDL's short names while the expected answers are numeric SIDs: AU comes back as
// S-1-5-11, BU as S-1-5-32-545 and WD as S-1-1-0. Mind that WD has two meanings by position: in
// the rights field it is the right to change the list, in the account field it is Everyone.
TEST(AccessListWin, SecurityDescriptorsFromSddl) {
  struct Row {
    const char* what;
    std::string sddl;
    std::string untrusted;
  };
  const Row rows[] = {
      {"administrators and SYSTEM full, users read and execute",
       "O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)", ""},
      {"authenticated users read and execute only", "O:BAD:P(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;AU)", ""},
      {"authenticated users modify", "O:BAD:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1301bf;;;AU)",
       "S-1-5-11"},
      {"a new folder under C:\\ as Windows makes it",
       "O:BAD:AI(A;OICIID;FA;;;BA)(A;OICIID;FA;;;SY)(A;OICIID;0x1200a9;;;BU)(A;ID;0x1301bf;;;AU)"
       "(A;OICIIOID;SDGXGWGR;;;AU)",
       "S-1-5-11"},
      {"only the inherit-only grant of that folder: the run's new files get it",
       "O:BAD:(A;OICI;FA;;;SY)(A;OICIIO;SDGXGWGR;;;AU)", "S-1-5-11"},
      {"creator owner full: a template for the creator, the run",
       "O:SYD:(A;OICIIO;GA;;;CO)(A;;FA;;;SY)(A;;FRFX;;;BU)", ""},
      {"an empty access list", "O:BAD:", ""},
      {"owned by a user", "O:S-1-5-21-1-2-3-1001D:(A;;FA;;;SY)", "S-1-5-21-1-2-3-1001"},
      {"owned by TrustedInstaller",
       std::string(kTrustedInstallerOwner) +
           "D:(A;;FA;;;S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464)(A;;FRFX;;;BA)",
       ""},
      {"users may change the rights", "O:BAD:(A;;FA;;;SY)(A;;WD;;;BU)", "S-1-5-32-545"},
      {"users may take ownership", "O:BAD:(A;;FA;;;SY)(A;;WO;;;BU)", "S-1-5-32-545"},
      {"users may delete", "O:BAD:(A;;FA;;;SY)(A;;SD;;;BU)", "S-1-5-32-545"},
      {"users may append", "O:BAD:(A;;FA;;;SY)(A;;0x4;;;BU)", "S-1-5-32-545"},
      {"users may write attributes", "O:BAD:(A;;FA;;;SY)(A;;0x100;;;BU)", "S-1-5-32-545"},
      {"everyone generic all", "O:BAD:(A;;GA;;;WD)", "S-1-1-0"},
      {"a deny before the same grant still counts the grant", "O:BAD:(D;;FA;;;BU)(A;;FA;;;BU)",
       "S-1-5-32-545"},
      {"denies and audits grant nothing", "O:BAD:(D;;FA;;;WD)(A;;FA;;;SY)S:(AU;SA;FA;;;WD)", ""},
  };
  for (const Row& row : rows) {
    // The SDDL is printed along with the label, so a failing row can be tried by hand.
    EXPECT_EQ(JudgeSddl(row.sddl), row.untrusted) << row.what << ": " << row.sddl;
  }
  // No access list at all (SDDL's NO_ACCESS_CONTROL, which Wine's converter
  // reads as an empty list): everyone may do everything.
  SECURITY_DESCRIPTOR open{};
  ASSERT_TRUE(::InitializeSecurityDescriptor(&open, SECURITY_DESCRIPTOR_REVISION));
  // TRUE with a null pointer means a list is present but null, which Windows treats as full access
  // for everyone. An empty list is the opposite and grants nothing.
  ASSERT_TRUE(::SetSecurityDescriptorDacl(&open, TRUE, nullptr, FALSE));
  EXPECT_EQ(UntrustedChanger(AccessListOf(&open), ""), kEveryoneSid) << "no access list";
  // Here the account is both owner and grantee, and passing it as the run's account clears both.
  // The row "owned by a user" shows an owner of this kind being named when no account is passed.
  EXPECT_EQ(JudgeSddl("O:S-1-5-21-1-2-3-500D:(A;;FA;;;S-1-5-21-1-2-3-500)", "S-1-5-21-1-2-3-500"), "")
      << "the run's own account";
}

// A real folder's list, written and read back through the file API. Wine
// keeps a folder's list as the host's mode bits (owner and everyone), so
// the rows grant to Everyone, which both systems keep.
TEST(AccessListWin, ARealFolderThatEveryoneMayChangeIsRefused) {
  // Used twice below: as the account granted full access in the SDDL, and as the account
  // UntrustedChanger excepts. An empty one would leave a grant without an account.
  const std::string account = CurrentRunIdentity().Account;
  ASSERT_FALSE(account.empty());
  struct Row {
    const char* what;
    const char* everyone;
    bool refused;
  };
  // The two rows differ just in the mask for Everyone, so the verdict can turn on nothing else.
  const Row rows[] = {
      {"everyone may modify", "0x1301bf", true},
      {"everyone may read and execute", "0x1200a9", false},
  };
  for (const Row& row : rows) {
    // A new folder for each row, so no row starts from the list the previous one set.
    test::TempFolder folder;
    // The P marks the list as protected from entries inherited from the parent folder, leaving
    // these three grants. There is no owner part, and the call below sets just the list, so the
    // folder keeps the owner it was created with.
    const std::string sddl =
        "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;" + account + ")(A;OICI;" + row.everyone + ";;;WD)";
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1,
                                                                       &descriptor, nullptr));
    // The result is kept and checked after LocalFree, because a failing ASSERT returns at once and
    // would leave the descriptor allocated.
    const BOOL set = ::SetFileSecurityA(folder.Path().c_str(), DACL_SECURITY_INFORMATION, descriptor);
    ::LocalFree(descriptor);
    ASSERT_TRUE(set) << row.what;
    AccessList list;
    // Starts as true, so the check below passes only if ReadAccessList cleared it.
    bool missing = true;
    std::string why;
    ASSERT_TRUE(ReadAccessList(folder.Path(), list, missing, why)) << row.what << ": " << why;
    EXPECT_FALSE(missing);
    EXPECT_EQ(UntrustedChanger(list, account), row.refused ? kEveryoneSid : "") << row.what;
  }
}

TEST(AccessListWin, NothingAtThePathIsMissingNotRead) {
  test::TempFolder folder;
  AccessList list;
  // Starts as false, the reverse of the test above, so the true expected below must come from
  // ReadAccessList.
  bool missing = false;
  std::string why;
  // A false return alone does not say why; `missing` is what tells an absent path from a list that
  // could not be read.
  EXPECT_FALSE(ReadAccessList(folder / "absent", list, missing, why));
  EXPECT_TRUE(missing);
}

}  // namespace
}  // namespace vx
