#pragma once
// Error message boxes with text given as UTF-16, so Korean reads correctly
// whatever the system's ANSI code page is.
#include <string>

namespace vx {

// An error box with one OK button owned by `owner` (an HWND, may be null);
// returns when it is dismissed.
void ShowErrorBox(void* owner, const std::wstring& text, const std::wstring& caption);

}  // namespace vx
