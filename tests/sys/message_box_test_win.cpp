/*
 * Shows a real error box and has a second thread read and close it, because ShowErrorBox blocks
 * the calling thread until the box is dismissed.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/texts.h"
#include "sys/code_page.h"
#include "sys/message_box.h"

namespace vx {
namespace {

BOOL CALLBACK CollectChildText(HWND child, LPARAM param) {
  wchar_t buffer[512] = {};
  ::GetWindowTextW(child, buffer, 512);
  reinterpret_cast<std::vector<std::wstring>*>(param)->push_back(buffer);
  return TRUE;
}

// A box shown on this thread is found by its caption from a second thread,
// read, and dismissed with its OK button.
TEST(ErrorBox, ShowsKoreanTextAndCaptionUntilDismissed) {
  // The process id keeps the search from finding a box of another run.
  const std::wstring caption =
      WideFromKorean(texts::kApplicationTitle) + L" " + std::to_wstring(::GetCurrentProcessId());
  const std::wstring text = WideFromKorean(texts::kConnectFailedLine1);

  std::atomic<bool> found{false};
  std::vector<std::wstring> childTexts;
  std::thread closer([&] {
    // Polls up to 200 times with 50 ms pauses, about ten seconds in all.
    for (int i = 0; i < 200 && !found; ++i) {
      if (HWND box = ::FindWindowW(nullptr, caption.c_str())) {
        ::EnumChildWindows(box, CollectChildText, reinterpret_cast<LPARAM>(&childTexts));
        found = true;
        ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        return;
      }
      ::Sleep(50);
    }
  });
  ShowErrorBox(nullptr, text, caption);
  // Joining first makes childTexts readable here without a lock, and a std::thread destroyed while
  // still joinable would end the program.
  closer.join();

  ASSERT_TRUE(found);
  bool textShown = false;
  for (const auto& child : childTexts) textShown = textShown || child == text;
  EXPECT_TRUE(textShown);
}

}  // namespace
}  // namespace vx
