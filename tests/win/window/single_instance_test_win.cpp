// The real VxUpdate.exe started twice: the second instance ends at once and
// brings the first one's window to the front.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "form_harness_win.h"
#include "support/scripted_server.h"

namespace vx::test {
namespace {

constexpr char kOracleKey[] = "SOFTWARE\\ORACLE";

// Turns the folder in VX_TEST_BIN_DIR, a Unix path, into a Windows one on drive Z:, where Wine
// maps the root: /build/bin gives Z:\build\bin\VxUpdate.exe. Without the variable the result is
// empty, which CopyProgramTo treats as a failure.
std::string ProgramPath() {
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
    // The two values belong together: LAST_HOME holds 0, and the path of that home is stored under
    // ID0.
    Set("SOFTWARE\\ORACLE\\ALL_HOMES", "LAST_HOME", "0");
    Set("SOFTWARE\\ORACLE\\ALL_HOMES\\ID0", "PATH", home);
  }
  ~OracleClient() { ::RegDeleteTreeA(HKEY_LOCAL_MACHINE, kOracleKey); }

 private:
  // Creates the key along with its missing parents. A failure is passed over here and shows only
  // later, in how the program behaves. The size written includes the closing null, as REG_SZ data
  // requires.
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

// Owns the handle of a started program for the length of a test. A program still running at
// destruction is killed, so a test that leaves early through an ASSERT leaves no process behind.
class Process {
 public:
  explicit Process(const std::string& exe) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    // No application name is passed, so the quotes are what keeps a path with spaces in one piece.
    std::string command = "\"" + exe + "\"";
    if (::CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                         &info_)) {
      ::CloseHandle(info_.hThread);
      started_ = true;
    }
  }
  ~Process() {
    if (!started_) return;
    // A timeout of 0 only asks whether the process still runs. Termination is asynchronous, hence
    // the second wait: the program should be gone before the objects declared ahead of it, such as
    // its folder, are destroyed.
    if (::WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT) {
      ::TerminateProcess(info_.hProcess, 1);
      ::WaitForSingleObject(info_.hProcess, 10000);
    }
    ::CloseHandle(info_.hProcess);
  }
  bool Started() const { return started_; }
  bool EndsWithin(DWORD milliseconds) const {
    return ::WaitForSingleObject(info_.hProcess, milliseconds) == WAIT_OBJECT_0;
  }
  // Meaningful only after EndsWithin has returned true; for a running process Windows reports
  // STILL_ACTIVE, 259.
  DWORD ExitCode() const {
    DWORD code = 0;
    ::GetExitCodeProcess(info_.hProcess, &code);
    return code;
  }
  DWORD Id() const { return info_.dwProcessId; }

 private:
  PROCESS_INFORMATION info_{};
  bool started_ = false;
};

// Polls every 50 ms and finds the window by class name, whichever process owns it, so the caller
// has to check the owner. Visibility is tested as well because a window exists before it is shown.
// Returns null at the limit.
HWND WaitForVisibleForm(std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    HWND form = ::FindWindowW(L"TVxUpdateMainForm", nullptr);
    if (form && ::IsWindowVisible(form)) return form;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return nullptr;
}

bool CopyProgramTo(const std::string& target) {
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

// Runs for the whole duration, even when no message comes. The bystander belongs to the test's
// thread, so its activation messages are handled only while this loop runs.
void PumpFor(std::chrono::milliseconds duration) {
  const auto end = std::chrono::steady_clock::now() + duration;
  while (std::chrono::steady_clock::now() < end) {
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

TEST(SingleInstance, SecondStartEndsAtOnceAndBringsTheFirstWindowToTheFront) {
  InstallFolder folder;
  ASSERT_TRUE(CopyProgramTo(folder.ExePath())) << ProgramPath();
  OracleClient oracle(folder.Path() + "oracle");
  // The server takes the first request and stays silent, so the first
  // instance keeps running.
  ScriptedServer server([](ScriptedConnection& c) {
    c.ReadRequest();
    c.Pause(std::chrono::seconds(60));
  });
  folder.WriteSettings("[PROGRAM]\r\nMAINPROGRAM=main.exe\r\n[SERVER]\r\nURL=" + server.Url() +
                       "\r\n[LIST]\r\nslow.dll=\r\n");

  // Declared after the folder, the registry entries and the server, so it is destroyed, and the
  // program stopped, before any of them goes.
  Process first(folder.ExePath());
  ASSERT_TRUE(first.Started());
  const HWND form = WaitForVisibleForm(std::chrono::seconds(30));
  ASSERT_NE(form, nullptr) << "the first instance shows its window";
  DWORD owner = 0;
  ::GetWindowThreadProcessId(form, &owner);
  EXPECT_EQ(owner, first.Id());

  Bystander bystander;
  ::SetForegroundWindow(bystander.window);
  PumpFor(std::chrono::milliseconds(300));
  EXPECT_NE(::GetForegroundWindow(), form) << "someone else holds the foreground first";

  Process second(folder.ExePath());
  ASSERT_TRUE(second.Started());
  ASSERT_TRUE(second.EndsWithin(15000)) << "the second instance ends at once";
  EXPECT_EQ(second.ExitCode(), 0u);

  HWND foreground = nullptr;
  // Up to 100 rounds of 50 ms, about five seconds, since the change of foreground between
  // processes may arrive after the second one has ended.
  for (int i = 0; i < 100 && foreground != form; ++i) {
    PumpFor(std::chrono::milliseconds(50));
    foreground = ::GetForegroundWindow();
  }
  EXPECT_EQ(foreground, form) << "the first window came to the front";
  EXPECT_FALSE(first.EndsWithin(0)) << "the first instance runs on";
  // The search starts behind `form` in the Z order. With the first window in front, a second one
  // would be found there.
  EXPECT_EQ(::FindWindowExW(nullptr, form, L"TVxUpdateMainForm", nullptr), nullptr) << "only one window";
}

TEST(SingleInstance, WithoutAWindowTheSecondStartEndsSilently) {
  InstallFolder folder;
  ASSERT_TRUE(CopyProgramTo(folder.ExePath())) << ProgramPath();
  folder.WriteSettings("[PROGRAM]\r\nMAINPROGRAM=main.exe\r\n[SERVER]\r\nURL=http://127.0.0.1:9/\r\n");
  // This test holds the mutex, as a first instance would before its window exists.
  HANDLE mutex = ::CreateMutexA(nullptr, TRUE, "VxUpdate_Qz");
  ASSERT_NE(mutex, nullptr);
  // CreateMutexA also succeeds on a mutex that exists, and only the last error tells the two
  // apart. A program left running would make the test meaningless.
  ASSERT_NE(::GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));

  Process second(folder.ExePath());
  ASSERT_TRUE(second.Started());
  // The result is kept until the mutex is released: an ASSERT here would leave the test with the
  // mutex still held and disturb the tests after it.
  const bool ended = second.EndsWithin(15000);
  ::ReleaseMutex(mutex);
  ::CloseHandle(mutex);
  ASSERT_TRUE(ended) << "no window, no message: it just ends";
  EXPECT_EQ(second.ExitCode(), 0u);
  EXPECT_EQ(::FindWindowW(L"TVxUpdateMainForm", nullptr), nullptr);
  EXPECT_EQ(::GetFileAttributesA((folder.Path() + "Update").c_str()), INVALID_FILE_ATTRIBUTES)
      << "nothing of the run happened";
}

}  // namespace
}  // namespace vx::test
