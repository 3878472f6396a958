#pragma once
// A throw-away application folder for the close-time steps, and the test
// programs built beside the tests.
#include <windows.h>

#include <chrono>
#include <functional>
#include <string>

#include "core/run_results.h"
#include "core/run_settings.h"

namespace vx::test {

// The build tree's tests/programs folder as a Windows path, ending in "\".
std::string TestProgramsDir();

bool CopyTestProgram(const std::string& name, const std::string& to);
std::string ReadFileOrEmpty(const std::string& path);
bool WriteFileBytes(const std::string& path, const std::string& bytes);
bool PathExists(const std::string& path);

// Polls `done` every 50 ms until it holds or `limit` has passed.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);

// Sets an environment variable of this process (inherited by the processes
// it starts) and clears it again on destruction.
class ScopedEnvironment {
 public:
  ScopedEnvironment(std::string name, const std::string& value);
  ~ScopedEnvironment();
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::string name_;
};

// A new empty folder under the temporary folder; `nameSuffix` lets a test
// put blanks, "%" or double-byte names in the path. Removed on destruction,
// retrying while processes started from it still hold files.
class AppFolder {
 public:
  explicit AppFolder(const std::string& nameSuffix = "");
  ~AppFolder();
  AppFolder(const AppFolder&) = delete;
  AppFolder& operator=(const AppFolder&) = delete;

  const std::string& Dir() const { return dir_; }  // ends in "\"
  std::string operator/(const std::string& relative) const { return dir_ + relative; }
  // Run settings for this folder with the given main program.
  RunSettings Settings(const std::string& mainProgram, const std::string& mainParams = "") const;

 private:
  std::string dir_;
};

}  // namespace vx::test
