// The midas.dll step with the system version given: a real registration of
// a test library, the gate, the SharedDLLs key, and the failures.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "core/texts.h"
#include "finish/close_time_steps.h"
#include "finish/midas_gate.h"
#include "finish_fixture_win.h"
#include "support/recorded_messages.h"
#include "sys/code_page.h"

namespace vx {
namespace {

using test::AppFolder;
using test::PathExists;

// Handed to the step in place of the real system version, so the gate opens on whatever system
// runs the tests.
constexpr OsVersion kWindowsXp{5, 1};

// The same registrable library is offered each time and only the version changes. The 5.1 row also
// relies on the SharedDLLs key not naming a midas.dll already, since that too gives NotNeeded.
TEST(MidasStep, RegistersTheLibraryOnlyOnWindowsXp) {
  const struct {
    OsVersion version;
    MidasOutcome outcome;
  } cases[] = {
      {{5, 0}, MidasOutcome::NotNeeded},      {{5, 2}, MidasOutcome::NotNeeded},
      {{6, 1}, MidasOutcome::NotNeeded},      {{10, 0}, MidasOutcome::NotNeeded},
      {kWindowsXp, MidasOutcome::Registered},
  };
  for (const auto& c : cases) {
    // A new folder for each row keeps a marker left by one registration from being seen in the
    // next.
    AppFolder app;
    ASSERT_TRUE(test::CopyTestProgram("vxtest_selfreg.dll", app / "midas.dll"));
    test::RecordedMessages messages;
    EXPECT_EQ(RegisterMidas(app.Settings("Main.exe"), messages, c.version), c.outcome)
        << c.version.Major << "." << c.version.Minor;
    // The marker is checked apart from the outcome, so a step that returned NotNeeded but
    // registered the library anyway would fail here.
    EXPECT_EQ(PathExists(app / "midas.dll.registered"), c.outcome == MidasOutcome::Registered);
    EXPECT_TRUE(messages.RunMessages.empty());
  }
}

// With the version gate open, the absent file alone decides. It must count as nothing to do, not
// as a load failure, so no message appears.
TEST(MidasStep, NoLibraryBesideTheProgramIsNothingToDo) {
  AppFolder app;
  test::RecordedMessages messages;
  EXPECT_EQ(RegisterMidas(app.Settings("Main.exe"), messages, kWindowsXp), MidasOutcome::NotNeeded);
  EXPECT_TRUE(messages.RunMessages.empty());
}

// Adds a value to the SharedDLLs key of this test's Wine prefix and removes
// it again.
class SharedDllValue {
 public:
  explicit SharedDllValue(const std::string& name) : name_(name) {
    HKEY key = nullptr;
    // Creates the key if it is absent and opens it otherwise, so the test does not depend on an
    // earlier SharedDLLs entry.
    ok_ = ::RegCreateKeyExA(HKEY_LOCAL_MACHINE, kSharedDllsKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                            nullptr) == ERROR_SUCCESS;
    if (!ok_) return;
    // In this key the library's path is the value's name and the data is a usage count, so the
    // name is what the gate has to match.
    const DWORD count = 1;
    ok_ = ::RegSetValueExA(key, name_.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&count),
                           sizeof count) == ERROR_SUCCESS;
    ::RegCloseKey(key);
  }
  // The constructor keeps no handle, so the key is opened again. Only the value is deleted; a key
  // the constructor had to create stays behind.
  ~SharedDllValue() {
    HKEY key = nullptr;
    if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSharedDllsKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
    ::RegDeleteValueA(key, name_.c_str());
    ::RegCloseKey(key);
  }
  // The constructor cannot return an error, so a test must check this first; otherwise a failed
  // write would look like a gate that did not match.
  bool Ok() const { return ok_; }

 private:
  std::string name_;
  bool ok_ = false;
};

// The order of the two blocks matters: the blocked case comes first because the later registration
// leaves its marker in the shared folder.
TEST(MidasStep, LibraryKnownToTheSystemIsLeftAlone) {
  AppFolder app;
  ASSERT_TRUE(test::CopyTestProgram("vxtest_selfreg.dll", app / "midas.dll"));
  test::RecordedMessages messages;
  {
    // The path is not the application folder's, so the match must rest on the file name. The value
    // is removed at the end of the block, before the second case.
    SharedDllValue known("C:\\PROGRAM FILES\\COMMON FILES\\VXTEST\\MIDAS.DLL");
    ASSERT_TRUE(known.Ok());
    EXPECT_EQ(RegisterMidas(app.Settings("Main.exe"), messages, kWindowsXp), MidasOutcome::NotNeeded);
    EXPECT_FALSE(PathExists(app / "midas.dll.registered"));
  }
  {
    // An unrelated library in the same key must not hold back the registration.
    SharedDllValue other("C:\\PROGRAM FILES\\COMMON FILES\\VXTEST\\OTHER.DLL");
    ASSERT_TRUE(other.Ok());
    EXPECT_EQ(RegisterMidas(app.Settings("Main.exe"), messages, kWindowsXp), MidasOutcome::Registered);
    EXPECT_TRUE(PathExists(app / "midas.dll.registered"));
  }
  EXPECT_TRUE(messages.RunMessages.empty());
}

TEST(MidasStep, FailuresAreReported) {
  const struct {
    const char* label;
    const char* library;  // test program copied as midas.dll; nullptr: a text file
    // Makes the test library report an error through an environment variable, so one library
    // serves for both success and failure.
    bool registrationFails;
    MidasOutcome outcome;
    const char* text;
  } cases[] = {
      {"not a library", nullptr, false, MidasOutcome::LoadFailed, texts::kMidasLoadFailed},
      {"no registration export", "vxtest_plaindll.dll", false, MidasOutcome::NoExport, texts::kMidasNoExport},
      {"registration reports an error", "vxtest_selfreg.dll", true, MidasOutcome::Failed,
       texts::kMidasRegisterFailed},
  };
  for (const auto& c : cases) {
    AppFolder app;
    if (c.library != nullptr) {
      ASSERT_TRUE(test::CopyTestProgram(c.library, app / "midas.dll"));
    } else {
      ASSERT_TRUE(test::WriteFileBytes(app / "midas.dll", "not a library"));
    }
    test::RecordedMessages messages;
    {
      // The variable is set for the one row that needs it and cleared when the block ends, so it
      // cannot reach later rows.
      std::optional<test::ScopedEnvironment> failing;
      if (c.registrationFails) failing.emplace("VXTEST_SELFREG_FAIL", "1");
      EXPECT_EQ(RegisterMidas(app.Settings("Main.exe"), messages, kWindowsXp), c.outcome) << c.label;
    }
    // Stops the test here on a wrong count, because the next check reads the first element.
    ASSERT_EQ(messages.RunMessages.size(), 1u) << c.label;
    EXPECT_EQ(messages.RunMessages[0], WideFromKorean(c.text)) << c.label;
    EXPECT_FALSE(PathExists(app / "midas.dll.registered")) << c.label;
  }
}

}  // namespace
}  // namespace vx
