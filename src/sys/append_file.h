#pragma once
// A file that grows at its end, such as the run log, and the size of a file.
// Paths are in the ANSI code page with "\" as separator, as in files.h.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace vx {

// Opened for appending and shared for reading, so the file can be read while
// it grows; every write lands at the current end. Closed on destruction.
class AppendFile {
 public:
  AppendFile();
  ~AppendFile();
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;

  // Opens the file, creating it when missing. False when it cannot be
  // opened (for instance held open by another program without sharing).
  bool Open(const std::string& path);
  // Writes all of `data` or fails.
  bool Append(const char* data, std::size_t size);
  void Close();
  bool IsOpen() const;

 private:
  struct Handle;
  std::unique_ptr<Handle> handle_;
};

// The size in bytes of a file; nullopt when there is no such file.
std::optional<std::int64_t> FileSizeAt(const std::string& path);

}  // namespace vx
