/*
 * Calls the wide MessageBoxW, so the UTF-16 text needs no code page conversion.
 */
#include "sys/message_box.h"

#include "sys/scoped_handles_win.h"

namespace vx {

void ShowErrorBox(void* owner, const std::wstring& text, const std::wstring& caption) {
  ::MessageBoxW(static_cast<HWND>(owner), text.c_str(), caption.c_str(), MB_OK | MB_ICONERROR);
}

}  // namespace vx
