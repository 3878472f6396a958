/*
 * Gives the Windows tests a temporary application folder of their own, along with helpers to fill
 * it, read it back and wait for other processes. AppFolder creates the folder, hands out settings
 * that point into it, and deletes it at the end by polling with WaitUntil. Paths are ANSI strings,
 * widened only where the standard file library takes them.
 */
#include "finish_fixture_win.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>

#include "sys/code_page.h"

namespace vx::test {

std::string TestProgramsDir() {
  const char* bin = std::getenv("VX_TEST_BIN_DIR");
  std::string dir = bin != nullptr ? bin : "";
  // A Unix path from ctest: Wine reaches it through drive Z:.
  if (!dir.empty() && dir.front() == '/') dir = "Z:" + dir;
  for (char& c : dir) {
    if (c == '/') c = '\\';
  }
  if (!dir.empty() && dir.back() != '\\') dir += '\\';
  return dir + "tests\\programs\\";
}

// FALSE lets the copy replace a file that is already there.
bool CopyTestProgram(const std::string& name, const std::string& to) {
  return ::CopyFileA((TestProgramsDir() + name).c_str(), to.c_str(), FALSE) != 0;
}

// A missing file and an empty one both give an empty string. Binary mode keeps line ends as they
// are on disk.
std::string ReadFileOrEmpty(const std::string& path) {
  std::ifstream in(std::filesystem::path(WideFromAnsi(path)), std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(std::filesystem::path(WideFromAnsi(path)), std::ios::binary | std::ios::trunc);
  out << bytes;
  return static_cast<bool>(out);
}

// True for folders as well as files.
bool PathExists(const std::string& path) {
  return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The condition is tested before the clock, so one that already holds succeeds even with a limit
// of zero. The pause can carry the wait slightly past the limit.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

ScopedEnvironment::ScopedEnvironment(std::string name, const std::string& value) : name_(std::move(name)) {
  ::SetEnvironmentVariableA(name_.c_str(), value.c_str());
}

// A null value deletes the variable, so the name is unset afterwards whatever it held before.
ScopedEnvironment::~ScopedEnvironment() { ::SetEnvironmentVariableA(name_.c_str(), nullptr); }

AppFolder::AppFolder(const std::string& nameSuffix) {
  // The process id keeps parallel test processes apart, and the counter separates folders within
  // one process.
  static std::atomic<int> counter{0};
  char temp[MAX_PATH + 1] = {};
  ::GetTempPathA(sizeof temp, temp);
  dir_ = std::string(temp) + "vxfinish-" + std::to_string(::GetCurrentProcessId()) + "-" +
         std::to_string(counter++) + nameSuffix + "\\";
  ::CreateDirectoryA(dir_.c_str(), nullptr);
}

AppFolder::~AppFolder() {
  const std::filesystem::path path(WideFromAnsi(dir_));
  // A program or script started by the test may still hold files here, so deletion is repeated
  // until the folder is gone or 15 seconds pass.
  WaitUntil(
      [&] {
        // The error_code forms report failure without throwing, which a destructor must not do.
        std::error_code error;
        std::filesystem::remove_all(path, error);
        return !std::filesystem::exists(path, error);
      },
      std::chrono::seconds(15));
}

// The members not named keep their defaults.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
RunSettings AppFolder::Settings(const std::string& mainProgram, const std::string& mainParams) const {
  // ExePath only names a file; a test that needs it there writes it first.
  return RunSettings{.AppDir = dir_,
                     .MainProgram = mainProgram,
                     .MainParams = mainParams,
                     .ExePath = dir_ + "VxUpdate.exe",
                     .OwnName = "VxUpdate.exe"};
}
#pragma GCC diagnostic pop

}  // namespace vx::test
