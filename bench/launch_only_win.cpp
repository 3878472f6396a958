// The floor of any program that starts another under Wine, for
// bench/start_latency.sh: it does nothing but start "Main.exe" beside
// itself and end, so the time from starting it to the main program's first
// instruction is what two process starts cost, with no work between them.
#include <windows.h>

#include <string>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  wchar_t path[MAX_PATH] = {};
  const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return 1;
  std::wstring program(path, length);
  program.resize(program.rfind(L'\\') + 1);
  program += L"Main.exe";
  std::wstring commandLine = L"\"" + program + L"\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started = {};
  if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &started))
    return 1;
  ::CloseHandle(started.hThread);
  ::CloseHandle(started.hProcess);
  return 0;
}
