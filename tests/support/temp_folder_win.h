#pragma once
// A fresh folder under the user's temporary folder, removed with everything
// in it (read-only files included) when the test ends.
#include <windows.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <system_error>

namespace vx::test {

class TempFolder {
 public:
  TempFolder() {
    static std::atomic<int> counter{0};
    char base[MAX_PATH + 1] = {};
    ::GetTempPathA(MAX_PATH, base);
    path_ = std::string(base) + "vx_test_" + std::to_string(::GetCurrentProcessId()) + "_" +
            std::to_string(counter++);
    ::CreateDirectoryA(path_.c_str(), nullptr);
  }
  ~TempFolder() {
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(path_, ec)) {
      ::SetFileAttributesA(e.path().string().c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // Without a final "\".
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace vx::test
