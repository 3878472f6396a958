/*
 * Draws the form's decorative panel and bevel and registers their window classes, with a
 * registration helper open to other classes. Both procedures paint through PaintEdge and leave
 * other messages to DefWindowProcW, except that the panel relays its children's commands,
 * notifications and colour requests to its own parent.
 */
#include "window/panel_classes_win.h"

#include <mutex>

namespace vx {
namespace {

// BeginPaint also validates the update region; without it Windows would keep sending WM_PAINT.
void PaintEdge(HWND window, UINT edge, UINT flags) {
  PAINTSTRUCT paint;
  HDC dc = ::BeginPaint(window, &paint);
  RECT box;
  ::GetClientRect(window, &box);
  ::DrawEdge(dc, &box, edge, flags);
  ::EndPaint(window, &paint);
}

LRESULT CALLBACK PanelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT:
      // The bevel lies inside the panel, so children keep their designed
      // offsets from its outer corner.
      PaintEdge(window, BDR_SUNKENOUTER, BF_RECT);
      return 0;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
      // Children's colours are the window's business.
      return ::SendMessageW(::GetParent(window), message, wParam, lParam);
    // Controls notify their direct parent, so without this relay a command from a child of the
    // panel would end in DefWindowProcW.
    case WM_COMMAND:
    case WM_NOTIFY:
      return ::SendMessageW(::GetParent(window), message, wParam, lParam);
  }
  return ::DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CALLBACK BevelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    PaintEdge(window, EDGE_ETCHED, BF_TOP);
    return 0;
  }
  return ::DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

void RegisterButtonFaceClass(const wchar_t* name, WNDPROC procedure) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = ::GetModuleHandleW(nullptr);
  windowClass.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  // A class background given as a system colour is its index plus one, which keeps index 0
  // distinct from a null brush.
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = name;
  ::RegisterClassExW(&windowClass);
}

void RegisterPanelClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterButtonFaceClass(kPanelClassName, PanelProc);
    RegisterButtonFaceClass(kBevelClassName, BevelProc);
  });
}

}  // namespace vx
