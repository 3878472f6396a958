#pragma once
// RAII owners for the GDI and common-control handles the window creates.
// scoped_handles_win.h brings <windows.h>, which must come before <commctrl.h>.
#include "sys/scoped_handles_win.h"

#include <commctrl.h>

namespace vx {

struct GdiObjectTraits {
  using Value = HGDIOBJ;
  static Value None() { return nullptr; }
  static void Close(Value v) { ::DeleteObject(v); }
};
struct ImageListTraits {
  using Value = HIMAGELIST;
  static Value None() { return nullptr; }
  static void Close(Value v) { ::ImageList_Destroy(v); }
};
struct WindowTraits {
  using Value = HWND;
  static Value None() { return nullptr; }
  static void Close(Value v) {
    if (::IsWindow(v)) ::DestroyWindow(v);
  }
};

using ScopedGdiObject = ScopedHandle<GdiObjectTraits>;
using ScopedImageList = ScopedHandle<ImageListTraits>;
using ScopedWindow = ScopedHandle<WindowTraits>;

}  // namespace vx
