// A stand-in main program. Each start appends one line
// "<command line>\t<current folder>\n" to "<its own path>.runs.txt", then it
// shows a window and pumps messages for about a second, so a starter waiting
// for it to become idle returns, and exits.
//
// With VXTEST_MAINPROG_IDLE_DELAY_MS set it sleeps that long after recording
// the start, before its window exists, and creates "<its own path>.ready"
// just before entering the message loop: a starter that waited for it to be
// idle finds the marker already there, one that did not finds it missing.
#include <windows.h>

#include <cstdlib>
#include <string>

namespace {

std::string OwnPath() {
  char path[MAX_PATH * 2] = {};
  const DWORD length = ::GetModuleFileNameA(nullptr, path, sizeof path);
  return std::string(path, length);
}

std::string CurrentFolder() {
  char folder[MAX_PATH * 2] = {};
  const DWORD length = ::GetCurrentDirectoryA(sizeof folder, folder);
  return std::string(folder, length);
}

// Appends in one write, so concurrent starts never interleave within a line.
void AppendLine(const std::string& path, const std::string& line) {
  HANDLE file = ::CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  ::WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  ::CloseHandle(file);
}

void CreateMarker(const std::string& path) {
  HANDLE file =
      ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
}

unsigned IdleDelayMs() {
  char value[32] = {};
  if (::GetEnvironmentVariableA("VXTEST_MAINPROG_IDLE_DELAY_MS", value, sizeof value) == 0) return 0;
  return static_cast<unsigned>(std::strtoul(value, nullptr, 10));
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_TIMER:
      ::DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      ::PostQuitMessage(0);
      return 0;
    default:
      return ::DefWindowProcA(window, message, wParam, lParam);
  }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  const std::string ownPath = OwnPath();
  AppendLine(ownPath + ".runs.txt", std::string(::GetCommandLineA()) + "\t" + CurrentFolder() + "\n");

  const unsigned delay = IdleDelayMs();
  if (delay != 0) ::Sleep(delay);

  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = "VxTestMainProgram";
  windowClass.hCursor = ::LoadCursor(nullptr, IDC_ARROW);
  ::RegisterClassA(&windowClass);
  HWND window = ::CreateWindowA("VxTestMainProgram", "vxtest main program", WS_OVERLAPPEDWINDOW,
                                CW_USEDEFAULT, CW_USEDEFAULT, 200, 100, nullptr, nullptr, instance, nullptr);
  if (window == nullptr) return 1;
  ::ShowWindow(window, SW_SHOW);
  ::SetTimer(window, 1, 1000, nullptr);

  if (delay != 0) CreateMarker(ownPath + ".ready");
  MSG message;
  while (::GetMessageA(&message, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&message);
    ::DispatchMessageA(&message);
  }
  return 0;
}
