// The main program's stand-in for bench/start_latency.sh: each start
// appends the wall-clock time at which it began running, as Unix time in
// microseconds, to "<its own path>.starts.txt", and exits. The benchmark sets
// that against the moment it started the updater (or this program itself).
#include <windows.h>

#include <cstdint>
#include <cstdio>

namespace {

using PreciseTimeFunction = VOID(WINAPI*)(LPFILETIME);

// The precise clock where the system has one (Windows 8 and later, and Wine).
FILETIME Now() {
  FILETIME now = {};
  const HMODULE kernel = ::GetModuleHandleA("kernel32.dll");
  const auto precise =
      kernel
          ? reinterpret_cast<PreciseTimeFunction>(::GetProcAddress(kernel, "GetSystemTimePreciseAsFileTime"))
          : nullptr;
  if (precise) {
    precise(&now);
  } else {
    ::GetSystemTimeAsFileTime(&now);
  }
  return now;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  const FILETIME now = Now();
  // 100 ns ticks since 1601 to microseconds since 1970.
  const std::uint64_t ticks = (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  const std::uint64_t micros = (ticks - 116444736000000000ULL) / 10;

  char path[MAX_PATH * 2] = {};
  const DWORD length = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return 1;
  std::snprintf(path + length, sizeof path - length, ".starts.txt");
  char line[32];
  const int size = std::snprintf(line, sizeof line, "%llu\n", static_cast<unsigned long long>(micros));
  const HANDLE file = ::CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  DWORD written = 0;
  const BOOL ok = ::WriteFile(file, line, static_cast<DWORD>(size), &written, nullptr);
  ::CloseHandle(file);
  return ok ? 0 : 1;
}
