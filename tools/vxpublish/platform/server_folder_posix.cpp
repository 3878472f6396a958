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

constexpr FileTime kUnixEpochTicks = 116444736000000000LL;

std::string SystemError(const std::string& what) { return what + ": " + ::strerror(errno); }

std::string LinkRefusal(const std::string& relative, const std::string& full) {
  char target[4096];
  const ssize_t length = ::readlink(full.c_str(), target, sizeof target - 1);
  const std::string to =
      length < 0 ? std::string("?") : std::string(target, static_cast<std::size_t>(length));
  return relative + " is a link to " + to +
         ": links are not published, nothing was signed (remove it, or copy the file in)";
}

bool ListInto(const std::string& folder, const std::string& prefix,
              const std::function<bool(const std::string&)>& skip, std::vector<ServerFile>& files,
              std::string& error) {
  const std::string path = prefix.empty() ? folder : folder + "/" + prefix;
  const ScopedDirectoryStream dir(::opendir(path.c_str()));
  if (!dir) {
    error = SystemError("cannot read the folder " + path);
    return false;
  }
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir.Get());
    if (entry == nullptr) {
      if (errno != 0) {
        error = SystemError("cannot read the folder " + path);
        return false;
      }
      return true;
    }
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string relative = prefix.empty() ? name : prefix + "/" + name;
    const std::string full = folder + "/" + relative;
    struct stat target {};
    if (::lstat(full.c_str(), &target) != 0) {
      error = SystemError("cannot read " + full);
      return false;
    }
    if (S_ISLNK(target.st_mode)) {
      error = LinkRefusal(relative, full);
      return false;
    }
    if (S_ISDIR(target.st_mode)) {
      if (skip(relative)) continue;
      if (!ListInto(folder, relative, skip, files, error)) return false;
      continue;
    }
    if (!S_ISREG(target.st_mode) || skip(relative)) continue;
    ServerFile file;
    file.Relative = relative;
    file.FullPath = full;
    file.Size = static_cast<std::int64_t>(target.st_size);
    file.LastWrite = kUnixEpochTicks + static_cast<FileTime>(target.st_mtim.tv_sec) * kTicksPerSecond +
                     target.st_mtim.tv_nsec / 100;
    files.push_back(std::move(file));
  }
}

}  // namespace

bool ListServerFolder(const std::string& folder, const std::function<bool(const std::string&)>& skip,
                      std::vector<ServerFile>& files, std::string& error) {
  std::string root = folder;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return ListInto(root, std::string(), skip, files, error);
}

std::optional<Sha256Digest> HashServerFile(const ServerFile& file, std::string& error) {
  ScopedFd fd(::open(file.FullPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd) {
    error = SystemError("cannot open " + file.FullPath);
    return std::nullopt;
  }
  Sha256 hash;
  std::int64_t total = 0;
  std::unique_ptr<char[]> buffer(new char[256 * 1024]);
  for (;;) {
    const ssize_t got = ::read(fd.Get(), buffer.get(), 256 * 1024);
    if (got < 0) {
      if (errno == EINTR) continue;
      error = SystemError("cannot read " + file.FullPath);
      return std::nullopt;
    }
    if (got == 0) break;
    hash.Update(buffer.get(), static_cast<std::size_t>(got));
    total += got;
  }
  if (total != file.Size) {
    error = file.FullPath + " changed while it was read (size " + std::to_string(file.Size) + ", then " +
            std::to_string(total) + "); publish again once uploads are finished";
    return std::nullopt;
  }
  auto digest = hash.Finish();
  if (!digest) error = "cannot hash " + file.FullPath;
  return digest;
}

std::string FolderOwnName(const std::string& folder) {
  const std::unique_ptr<char, decltype(&::free)> full(::realpath(folder.c_str(), nullptr), &::free);
  if (!full) return {};
  const std::string path = full.get();
  return path.substr(path.rfind('/') + 1);
}

namespace {

bool WriteAll(int fd, const char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t put = ::write(fd, data + done, size - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(put);
  }
  return true;
}

ScopedFd CreateNew(const std::string& path, mode_t mode, std::string& error) {
  ScopedFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (!fd)
    error = errno == EEXIST ? path + " already exists; it is not overwritten"
                            : SystemError("cannot create " + path);
  return fd;
}

bool WriteNew(const std::string& path, const std::string& bytes, mode_t mode, std::string& error) {
  ScopedFd fd = CreateNew(path, mode, error);
  if (!fd) return false;
  if (!WriteAll(fd.Get(), bytes.data(), bytes.size()) || ::close(fd.Release()) != 0) {
    error = SystemError("cannot write " + path);
    return false;
  }
  return true;
}

}  // namespace

bool WriteNewPrivateFile(const std::string& path, const std::string& bytes, std::string& error) {
  return WriteNew(path, bytes, 0600, error);
}

bool WriteNewFile(const std::string& path, const std::string& bytes, std::string& error) {
  return WriteNew(path, bytes, 0644, error);
}

bool CopyIntoNewFile(const std::string& from, const std::string& to, std::string& error) {
  ScopedFd source(::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!source) {
    error = SystemError("cannot open " + from + " as a plain file");
    return false;
  }
  ScopedFd target = CreateNew(to, 0644, error);
  if (!target) return false;
  std::unique_ptr<char[]> buffer(new char[256 * 1024]);
  for (;;) {
    const ssize_t got = ::read(source.Get(), buffer.get(), 256 * 1024);
    if (got < 0) {
      if (errno == EINTR) continue;
      error = SystemError("cannot read " + from);
      return false;
    }
    if (got == 0) break;
    if (!WriteAll(target.Get(), buffer.get(), static_cast<std::size_t>(got))) {
      error = SystemError("cannot write " + to);
      return false;
    }
  }
  if (::close(target.Release()) != 0) {
    error = SystemError("cannot write " + to);
    return false;
  }
  return true;
}

}  // namespace vx::publish
