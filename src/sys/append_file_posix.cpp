/*
 * Appends through a descriptor opened with O_APPEND, so the kernel places each write at the
 * current end, with a null handle_ as the closed state.
 */
#include "sys/append_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sys/scoped_handles_posix.h"
#include "sys/text_rules.h"

namespace vx {

struct AppendFile::Handle {
  ScopedFd fd;
};

AppendFile::AppendFile() = default;
// Defaulted here, where Handle is complete, as unique_ptr needs that to delete it.
AppendFile::~AppendFile() = default;

bool AppendFile::Open(const std::string& path) {
  // Closing first means a failed Open leaves no earlier file open.
  Close();
  ScopedFd fd(::open(ForwardSlashes(path).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
  if (!fd) return false;
  handle_ = std::make_unique<Handle>(Handle{std::move(fd)});
  return true;
}

bool AppendFile::Append(const char* data, std::size_t size) {
  if (!IsOpen()) return false;
  while (size > 0) {
    const ssize_t n = ::write(handle_->fd.Get(), data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    // A short write is carried on: 60 of 100 bytes taken leaves 40 to go.
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

void AppendFile::Close() { handle_.reset(); }

bool AppendFile::IsOpen() const { return handle_ != nullptr; }

std::optional<std::int64_t> FileSizeAt(const std::string& path) {
  struct stat st {};
  if (::stat(ForwardSlashes(path).c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return std::nullopt;
  return static_cast<std::int64_t>(st.st_size);
}

}  // namespace vx
