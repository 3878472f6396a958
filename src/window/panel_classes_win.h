#pragma once
// Two drawn-only window classes the standard controls lack: a panel with a
// lowered outer bevel that hosts the progress components, and a bevel that
// draws a single etched line along its top.
#include "sys/scoped_handles_win.h"

namespace vx {

inline constexpr wchar_t kPanelClassName[] = L"TVxPanel";
inline constexpr wchar_t kBevelClassName[] = L"TVxBevel";

// Registers both classes once per process.
void RegisterPanelClasses();

// Registers a window class with the arrow cursor and the button-face
// background, as every window of the form uses.
void RegisterButtonFaceClass(const wchar_t* name, WNDPROC procedure);

}  // namespace vx
