// The real program on a screen of 144 DPI: every figure of the design is
// scaled, so the client area is 1.5 times 500 x 212.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "support/program_run_win.h"
#include "support/scripted_server.h"
#include "window_harness_win.h"

namespace vx::test {
namespace {

// The user's screen DPI as the system reads it when a process starts; put
// back as it was when the test ends.
class ScreenDpiSetting {
 public:
  explicit ScreenDpiSetting(DWORD dpi) {
    if (::RegCreateKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                          &key_, nullptr) != ERROR_SUCCESS)
      return;
    DWORD size = sizeof old_;
    had_ = ::RegQueryValueExA(key_, "LogPixels", nullptr, nullptr, reinterpret_cast<BYTE*>(&old_), &size) ==
           ERROR_SUCCESS;
    ::RegSetValueExA(key_, "LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi), sizeof dpi);
  }
  ~ScreenDpiSetting() {
    if (!key_) return;
    if (had_)
      ::RegSetValueExA(key_, "LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&old_), sizeof old_);
    else
      ::RegDeleteValueA(key_, "LogPixels");
    ::RegCloseKey(key_);
  }

 private:
  HKEY key_ = nullptr;
  DWORD old_ = 96;
  bool had_ = false;
};

TEST(ScreenDpi, TheWindowIsLaidOutFromTheDesignFiguresAtTheScreenDpi) {
  InstallFolder folder;
  ASSERT_TRUE(CopyProgramTo(folder.ExePath())) << ProgramPath();
  OracleClient oracle(folder.Path() + "oracle");
  ScriptedServer server([](ScriptedConnection& c) {
    c.ReadRequest();
    c.Pause(std::chrono::seconds(60));
  });
  folder.WriteSettings("[PROGRAM]\r\nMAINPROGRAM=main.exe\r\n[SERVER]\r\nURL=" + server.Url() +
                       "\r\n[LIST]\r\nslow.dll=\r\n");
  ScreenDpiSetting dpi(144);

  Process program(folder.ExePath());
  ASSERT_TRUE(program.Started()) << "error " << program.StartError();
  const HWND form = WaitForVisibleForm(std::chrono::seconds(30));
  ASSERT_NE(form, nullptr);
  RECT client;
  ::GetClientRect(form, &client);
  EXPECT_EQ(client.right, 750);
  EXPECT_EQ(client.bottom, 318);
  const HWND button = ::FindWindowExW(form, nullptr, L"Button", nullptr);
  ASSERT_NE(button, nullptr);
  const RECT box = RectInParent(button);
  EXPECT_EQ(box.left, 606);
  EXPECT_EQ(box.top, 270);
  EXPECT_EQ(box.right - box.left, 135);
  EXPECT_EQ(box.bottom - box.top, 41);  // 40.5
}

}  // namespace
}  // namespace vx::test
