#pragma once
// Helpers of the tests that start the real VxUpdate.exe: its path, a child
// process that is ended with the test, a registered database client so the
// alias step shows no box, and a look-up of the program's window.
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace vx::test {

inline constexpr char kOracleKey[] = "SOFTWARE\\ORACLE";

inline std::string ProgramPath() {
  const char* bin = std::getenv("VX_TEST_BIN_DIR");
  if (!bin) return {};
  std::string path = std::string("Z:") + bin + "/VxUpdate.exe";
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

// A database client registered in a temporary folder, so the alias step
// finds one and shows no box; the keys are removed before and after.
class OracleClient {
 public:
  explicit OracleClient(const std::string& home) {
    ::RegDeleteTreeA(HKEY_LOCAL_MACHINE, kOracleKey);
    ::CreateDirectoryA(home.c_str(), nullptr);
    ::CreateDirectoryA((home + "\\network").c_str(), nullptr);
    ::CreateDirectoryA((home + "\\network\\ADMIN").c_str(), nullptr);
    Set("SOFTWARE\\ORACLE\\ALL_HOMES", "LAST_HOME", "0");
    Set("SOFTWARE\\ORACLE\\ALL_HOMES\\ID0", "PATH", home);
  }
  ~OracleClient() { ::RegDeleteTreeA(HKEY_LOCAL_MACHINE, kOracleKey); }

 private:
  static void Set(const std::string& key, const std::string& name, const std::string& value) {
    HKEY handle = nullptr;
    if (::RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle,
                          nullptr) != ERROR_SUCCESS)
      return;
    ::RegSetValueExA(handle, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                     static_cast<DWORD>(value.size() + 1));
    ::RegCloseKey(handle);
  }
};

class Process {
 public:
  explicit Process(const std::string& exe, const std::string& arguments = {}) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    // Wine now and then refuses a start while it tears its session down,
    // just after the prefix's last program ended; a few tries over two
    // seconds tell that from a real fault, and the last error is kept for
    // the test's message.
    for (int attempt = 0; attempt < 20 && !started_; ++attempt) {
      if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      std::string command = "\"" + exe + "\"" + (arguments.empty() ? "" : " " + arguments);
      if (::CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                           &info_)) {
        ::CloseHandle(info_.hThread);
        started_ = true;
      } else {
        start_error_ = ::GetLastError();
      }
    }
  }
  ~Process() {
    if (!started_) return;
    if (::WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT) {
      ::TerminateProcess(info_.hProcess, 1);
      ::WaitForSingleObject(info_.hProcess, 10000);
    }
    ::CloseHandle(info_.hProcess);
  }
  bool Started() const { return started_; }
  DWORD StartError() const { return start_error_; }  // of the last failed try
  bool EndsWithin(DWORD milliseconds) const {
    return ::WaitForSingleObject(info_.hProcess, milliseconds) == WAIT_OBJECT_0;
  }
  DWORD ExitCode() const {
    DWORD code = 0;
    ::GetExitCodeProcess(info_.hProcess, &code);
    return code;
  }
  DWORD Id() const { return info_.dwProcessId; }

 private:
  PROCESS_INFORMATION info_{};
  bool started_ = false;
  DWORD start_error_ = 0;
};

inline HWND WaitForVisibleForm(std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    HWND form = ::FindWindowW(L"TVxUpdateMainForm", nullptr);
    if (form && ::IsWindowVisible(form)) return form;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return nullptr;
}

inline bool CopyProgramTo(const std::string& target) {
  const std::string program = ProgramPath();
  return !program.empty() && ::CopyFileA(program.c_str(), target.c_str(), FALSE);
}

// A window of this process that holds the foreground before the second start.
struct Bystander {
  Bystander() {
    window = ::CreateWindowExW(0, L"STATIC", L"bystander", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 200, 100,
                               nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
  }
  ~Bystander() {
    if (window) ::DestroyWindow(window);
  }
  HWND window = nullptr;
};

inline void PumpFor(std::chrono::milliseconds duration) {
  const auto end = std::chrono::steady_clock::now() + duration;
  while (std::chrono::steady_clock::now() < end) {
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace vx::test
