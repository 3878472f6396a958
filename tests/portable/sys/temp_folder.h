#pragma once
// A fresh folder under the system's temporary folder, removed with everything
// in it when the test ends. Paths are handed out with "\" separators, as the
// program writes them; the host file layer maps them.
#include <filesystem>
#include <random>
#include <string>

namespace vx::test {

class TempFolder {
 public:
  TempFolder() {
    std::random_device random;
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
      const auto candidate = base / ("vxsys-" + std::to_string(random()));
      std::error_code error;
      if (std::filesystem::create_directory(candidate, error)) {
        native_ = candidate;
        break;
      }
    }
    path_ = native_.string();
    for (char& c : path_) {
      if (c == '/') c = '\\';
    }
  }
  ~TempFolder() {
    std::error_code error;
    if (!native_.empty()) std::filesystem::remove_all(native_, error);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  bool Valid() const { return !native_.empty(); }
  // The folder itself, without a trailing separator.
  const std::string& Path() const { return path_; }
  // A path inside the folder; `relative` uses "\" separators.
  std::string operator/(const std::string& relative) const { return path_ + "\\" + relative; }

 private:
  std::filesystem::path native_;
  std::string path_;
};

}  // namespace vx::test
