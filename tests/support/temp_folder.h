#pragma once
// A fresh folder under the system's temporary folder, removed with everything
// in it (read-only files included) when the test ends. Paths are handed out
// with "\" separators, as the program writes them; the host file layer maps
// them on a native build.
#include <atomic>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace vx::test {

class TempFolder {
 public:
  explicit TempFolder(const std::string& prefix = "vxtest") {
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100 && native_.empty(); ++attempt) {
      const auto candidate =
          base / (prefix + "-" + std::to_string(random()) + "-" + std::to_string(counter++));
      std::error_code error;
      if (std::filesystem::create_directory(candidate, error)) native_ = candidate;
    }
    path_ = native_.string();
    for (char& c : path_) {
      if (c == '/') c = '\\';
    }
  }
  ~TempFolder() {
    if (native_.empty()) return;
    std::error_code error;
    // Read-only files would keep the folder from going.
    for (const auto& item : std::filesystem::recursive_directory_iterator(native_, error)) {
      std::filesystem::permissions(item.path(), std::filesystem::perms::owner_write,
                                   std::filesystem::perm_options::add, error);
    }
    std::filesystem::remove_all(native_, error);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  bool Valid() const { return !native_.empty(); }
  // The folder itself, without a trailing separator.
  const std::string& Path() const { return path_; }
  // The folder as the host's file system names it.
  const std::filesystem::path& NativePath() const { return native_; }
  // A path inside the folder; `relative` uses "\" separators.
  std::string operator/(const std::string& relative) const { return path_ + "\\" + relative; }

 private:
  std::filesystem::path native_;
  std::string path_;
};

}  // namespace vx::test
