/*
 * Finds a folder's own name and writes a new private file, using plain paths and no folder handle.
 * CreateNew makes the file and WriteNewPrivateFile fills and closes it.
 */
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "platform/server_folder.h"
#include "sys/scoped_handles_posix.h"

namespace vx::publish {
namespace {

std::string SystemError(const std::string& what) { return what + ": " + ::strerror(errno); }

}  // namespace

std::string FolderOwnName(const std::string& folder) {
  // realpath allocates its result with malloc, hence free as the deleter. It also resolves links
  // and "..", so the name is that of the real folder.
  const std::unique_ptr<char, decltype(&::free)> full(::realpath(folder.c_str(), nullptr), &::free);
  if (!full) return {};
  const std::string path = full.get();
  // "/srv/pub" gives "pub"; for "/" the slash is at 0 and the rest is empty.
  return path.substr(path.rfind('/') + 1);
}

namespace {

ScopedFd CreateNew(const std::string& path, mode_t mode, std::string& error) {
  ScopedFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (!fd)
    error = errno == EEXIST ? path + " already exists; it is not overwritten"
                            : SystemError("cannot create " + path);
  return fd;
}

}  // namespace

bool WriteNewPrivateFile(const std::string& path, const std::string& bytes, std::string& error) {
  // The mode is set at creation, so the file is never open to others, even briefly.
  ScopedFd fd = CreateNew(path, 0600, error);
  if (!fd) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = ::write(fd.Get(), bytes.data() + done, bytes.size() - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      error = SystemError("cannot write " + path);
      return false;
    }
    done += static_cast<std::size_t>(put);
  }
  // Closed by hand because a write error may show only here, and a destructor could not report it.
  if (::close(fd.Release()) != 0) {
    error = SystemError("cannot write " + path);
    return false;
  }
  return true;
}

}  // namespace vx::publish
