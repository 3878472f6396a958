#pragma once
// File operations on paths in the ANSI code page. Paths use "\" as separator;
// the POSIX implementation (native tests only) maps "\" to "/".
// Every operation reports success as a bool, as the run decides per step.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "sys/file_time.h"

namespace vx {

bool FileExists(const std::string& path);    // a file, not a folder
bool FolderExists(const std::string& path);  // a folder, not a file
bool DeleteFileAt(const std::string& path);
// Moves or renames; never replaces an existing destination.
bool RenameFile(const std::string& from, const std::string& to);
// Creates the folder and any missing parents; an existing folder counts as
// made, an existing file of that name is a failure.
bool CreateFolders(const std::string& path);

std::optional<FileTime> GetLastWriteTime(const std::string& path);
bool SetLastWriteTime(const std::string& path, FileTime time);

std::optional<std::string> ReadWholeFile(const std::string& path);
bool WriteWholeFile(const std::string& path, const std::string& bytes);

// Puts `replacement` in place of `target` in one step, keeping the target's
// attributes and access rights (ReplaceFile on Windows).
bool ReplaceFileWith(const std::string& target, const std::string& replacement);

// A file being written from the start, closed on destruction. Used for
// streamed downloads, so no whole body is ever held in memory.
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) noexcept;

  // Creates or truncates the file.
  bool Open(const std::string& path);
  bool Write(const char* data, std::size_t size);
  // Flushes and closes; false when any write or the close failed.
  bool Close();
  bool IsOpen() const;

 private:
  void Reset();
  std::intptr_t handle_ = -1;
  bool writeFailed_ = false;  // remembered so Close can report it
};

}  // namespace vx
