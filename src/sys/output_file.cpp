// The platform-independent part of OutputFile: ownership of the handle value,
// and the whole-file write built on it. Opening, writing and closing live in
// files_win.cpp and files_posix.cpp.
#include <utility>

#include "sys/files.h"

namespace vx {

OutputFile::~OutputFile() { Reset(); }

OutputFile::OutputFile(OutputFile&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), writeFailed_(std::exchange(other.writeFailed_, false)) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    Reset();
    handle_ = std::exchange(other.handle_, -1);
    writeFailed_ = std::exchange(other.writeFailed_, false);
  }
  return *this;
}

bool OutputFile::IsOpen() const { return handle_ != -1; }

bool PutFileInPlace(const std::string& temporary, const std::string& target) {
  if (!FileExists(target)) {
    if (RenameFile(temporary, target)) return true;
    DeleteFileAt(temporary);
    return false;
  }
  const std::string previous = target + ".old";
  DeleteFileAt(previous);
  if (!ReplaceFileWith(target, temporary, previous)) {
    if (!FileExists(target) && FileExists(previous)) RenameFile(previous, target);
    DeleteFileAt(temporary);
    return false;
  }
  DeleteFileAt(previous);
  return true;
}

bool WriteWholeFile(const std::string& path, const std::string& bytes) {
  OutputFile out;
  if (!out.Open(path)) return false;
  if (!out.Write(bytes.data(), bytes.size())) return false;
  return out.Close();
}

}  // namespace vx
