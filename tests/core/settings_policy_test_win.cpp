// Group Policy on the real registry: values under HKLM and HKCU
// SOFTWARE\Policies\VxUpdate override the settings file as the loader reads
// it, of the types and sizes allowed, each with its source for the run log;
// everything else is a warning and is ignored. Whole-program tests may run
// beside these in the same Wine prefix: the every-program keys get only a
// value that changes nothing, the rest goes under this test's program key.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/settings_loader.h"
#include "core/settings_policy.h"
#include "support/temp_folder.h"
#include "sys/files.h"
#include "sys/scoped_handles_win.h"

namespace vx {
namespace {

// These tests run the real loader against real registry keys and an Upd.ini in a temporary folder.
// Each test sets registry values, calls Load, and then checks the settings, the source of each key
// and the warning texts. The registry outlives the process, so Clear runs before each test as well
// as after it: values left by an interrupted run would otherwise override the file. A value
// written outside the places Clear knows must be deleted by the test itself.
class PolicyRegistry : public ::testing::Test {
 protected:
  void SetUp() override { Clear(); }
  void TearDown() override { Clear(); }
  // The program's key goes as a whole, but under the shared root only the one value these tests
  // write is deleted, since other programs' keys may be there. Results are ignored because the
  // keys are often absent.
  static void Clear() {
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
      ::RegDeleteTreeA(root, Program().c_str());
      HKEY every = nullptr;
      if (::RegOpenKeyExA(root, kPolicyRoot, 0, KEY_SET_VALUE | KEY_WOW64_64KEY, &every) == ERROR_SUCCESS) {
        ::RegDeleteValueA(every, "SERVER.REBOOTWHENSELFUPDATE");
        ::RegCloseKey(every);
      }
    }
  }
  static std::string Program() { return std::string(kPolicyRoot) + "\\PolicyTest Sales"; }
  // The bytes go in exactly as given, so a test can store a wrong type or size. A failed ASSERT
  // returns from this function only; the calling test goes on.
  static void Set(HKEY root, const std::string& key, const char* name, DWORD type, const std::string& data) {
    HKEY opened = nullptr;
    ASSERT_EQ(::RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr,
                                &opened, nullptr),
              ERROR_SUCCESS);
    // Takes the handle before the next ASSERT, which can return early.
    ScopedRegistryKey owned(opened);
    ASSERT_EQ(::RegSetValueExA(opened, name, 0, type, reinterpret_cast<const BYTE*>(data.data()),
                               static_cast<DWORD>(data.size())),
              ERROR_SUCCESS)
        << name;
  }
  // REG_SZ data includes its terminator, so the zero byte is made part of the string and counted
  // by size().
  static std::string Text(const std::string& text) { return text + '\0'; }
  // The four bytes as they lie in memory: 77 becomes 4D 00 00 00.
  static std::string Dword(DWORD value) { return std::string(reinterpret_cast<const char*>(&value), 4); }

  // The loader is given only the path of Upd.exe and finds the Upd.ini beside it. settings_ is not
  // reset between calls, so a second Load works on the object the first one filled.
  void Load(const std::string& ini) {
    ASSERT_TRUE(WriteWholeFile(folder_.Path() + "\\Upd.ini", ini));
    LoadRunSettings(settings_, cancel_, folder_.Path() + "\\Upd.exe", {});
  }
  // "unread" differs from "default": the first means that the loader recorded no source for the
  // key.
  std::string SourceOf(const std::string& key) const {
    for (const SettingOrigin& origin : settings_.SettingSources) {
      if (origin.Key == key) return to_string(origin.Source);
    }
    return "unread";
  }
  // Compares whole texts, so a change of wording in the loader fails here.
  bool Warned(const std::string& text) const {
    return std::find(settings_.SettingWarnings.begin(), settings_.SettingWarnings.end(), text) !=
           settings_.SettingWarnings.end();
  }

  test::TempFolder folder_;
  RunSettings settings_;
  CancelRequest cancel_;
};

constexpr char kIni[] =
    "[PROGRAM]\r\nPROGRAMNAME=PolicyTest Sales\r\nMAINPROGRAM=Main.exe\r\n"
    "[SERVER]\r\nURL=http://ini.example/app/\r\nRING=late\r\nMINRATE=5000\r\nREVOCATION=soft\r\n";

TEST_F(PolicyRegistry, MachinePolicyOverridesTheFileProgramKeyFirst) {
  const std::string program = Program();
  Set(HKEY_LOCAL_MACHINE, program, "SERVER.URL", REG_SZ, Text("https://program.example/app/"));
  // Lower case on purpose: the value must still reach the REVOCATION row and replace the file's
  // "soft".
  Set(HKEY_LOCAL_MACHINE, program, "server.revocation", REG_SZ, Text("strict"));
  Set(HKEY_LOCAL_MACHINE, program, "SERVER.TIMEOUT", REG_DWORD, Dword(77));
  // The program's key before the every-program key.
  Set(HKEY_LOCAL_MACHINE, program, "SERVER.REBOOTWHENSELFUPDATE", REG_SZ, Text("1"));
  // The two keys disagree, 1 against 0, so the true expected below can only come from the
  // program's key. The pair also shows that a flag may be text or a number.
  Set(HKEY_LOCAL_MACHINE, kPolicyRoot, "SERVER.REBOOTWHENSELFUPDATE", REG_DWORD, Dword(0));
  // Wrong types and sizes: ignored, the file's value stands.
  Set(HKEY_LOCAL_MACHINE, program, "SERVER.MINRATE", REG_BINARY, "ab");
  Set(HKEY_LOCAL_MACHINE, program, "PROGRAM.MAINPROGRAM", REG_DWORD, Dword(1));
  // One character more than the 2047 allowed, before Text adds the terminator.
  Set(HKEY_LOCAL_MACHINE, program, "SERVER.SCOPE", REG_SZ, Text(std::string(2048, 's')));
  Set(HKEY_LOCAL_MACHINE, program, "SERVER.URLS", REG_SZ, Text("typo"));
  Load(kIni);

  EXPECT_EQ(settings_.BaseURL, "https://program.example/app/");
  EXPECT_EQ(settings_.Network.Revocation, net::RevocationCheck::Strict);
  EXPECT_EQ(settings_.Limits.Connect, std::chrono::seconds(77));
  EXPECT_TRUE(settings_.RebootWhenSelfUpdate);
  EXPECT_EQ(settings_.Limits.MinRate, 5000);
  EXPECT_EQ(settings_.MainProgram, "Main.exe");
  EXPECT_EQ(settings_.Ring, "late");
  EXPECT_EQ(SourceOf("SERVER.URL"), "policy");
  EXPECT_EQ(SourceOf("SERVER.TIMEOUT"), "policy");
  EXPECT_EQ(SourceOf("SERVER.MINRATE"), "ini");
  EXPECT_EQ(SourceOf("SERVER.LISTTIMEOUT"), "default");
  const std::string where = "policy HKLM\\" + program;
  EXPECT_TRUE(
      Warned(where + " value \"SERVER.MINRATE\" is neither text (REG_SZ) nor a number (REG_DWORD): ignored"));
  EXPECT_TRUE(
      Warned(where +
             " value \"PROGRAM.MAINPROGRAM\" is a number (REG_DWORD) where text (REG_SZ) is expected: "
             "ignored"));
  EXPECT_TRUE(Warned(where + " value \"SERVER.SCOPE\" is longer than 2047 bytes: ignored"));
  EXPECT_TRUE(Warned(where + " value \"SERVER.URLS\" is no setting: ignored"));

  // Without the program's value, the every-program key's.
  Clear();
  // settings_ still holds true from the first Load, so the false below shows that the flag was
  // written again. The source check shows that the 0 came from policy.
  Set(HKEY_LOCAL_MACHINE, kPolicyRoot, "SERVER.REBOOTWHENSELFUPDATE", REG_DWORD, Dword(0));
  Load(kIni);
  EXPECT_FALSE(settings_.RebootWhenSelfUpdate);
  EXPECT_EQ(SourceOf("SERVER.REBOOTWHENSELFUPDATE"), "policy");
}

TEST_F(PolicyRegistry, UserPolicySetsOnlyWindowAndRingBelowTheMachines) {
  const std::string program = Program();
  Set(HKEY_CURRENT_USER, program, "SERVER.RING", REG_SZ, Text("early"));
  Set(HKEY_CURRENT_USER, program, "PROGRAM.WINDOW", REG_SZ, Text("work"));
  // A URL is for the machine's policy alone, so this one must leave the file's URL and source in
  // place and give a warning.
  Set(HKEY_CURRENT_USER, program, "SERVER.URL", REG_SZ, Text("http://user.example/"));
  Load(kIni);
  EXPECT_EQ(settings_.Ring, "early");
  EXPECT_EQ(settings_.Window, WindowPolicy::WhenThereIsWork);
  EXPECT_EQ(settings_.BaseURL, "http://ini.example/app/");
  EXPECT_EQ(SourceOf("SERVER.RING"), "policy");
  EXPECT_EQ(SourceOf("SERVER.URL"), "ini");
  EXPECT_TRUE(Warned("policy HKCU\\" + program +
                     " value \"SERVER.URL\" may only be set by the machine's policy (HKLM): ignored"));

  // The machine's policy wins over the user's.
  Set(HKEY_LOCAL_MACHINE, program, "SERVER.RING", REG_SZ, Text("late"));
  // The user's "early" is still set. The machine's "late" has to beat it, although the file says
  // "late" too: without the machine's value the result would be "early", as above.
  Load(kIni);
  EXPECT_EQ(settings_.Ring, "late");
}

TEST_F(PolicyRegistry, WithoutProgramNameTheFoldersNameNamesTheProgramKey) {
  // The part after the last backslash, which is the temporary folder's own name.
  const std::string folderName = folder_.Path().substr(folder_.Path().find_last_of('\\') + 1);
  const std::string key = std::string(kPolicyRoot) + "\\" + folderName;
  // This key is not the one Program() names, so Clear does not remove it; the last line of the
  // test does.
  Set(HKEY_LOCAL_MACHINE, key, "PROGRAM.LANGUAGE", REG_SZ, Text("en"));
  Load("[PROGRAM]\r\nMAINPROGRAM=Main.exe\r\n");
  EXPECT_EQ(settings_.Language, texts::Language::English);
  EXPECT_EQ(settings_.Caption, "Program Update");
  // The chosen language outlives settings_, so Korean is put back for the tests that run later in
  // this process.
  texts::UseTexts(texts::Language::Korean);
  ::RegDeleteTreeA(HKEY_LOCAL_MACHINE, key.c_str());
}

}  // namespace
}  // namespace vx
