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
    struct stat link {};
    struct stat target {};
    if (::lstat(full.c_str(), &link) != 0 || ::stat(full.c_str(), &target) != 0) {
      if (S_ISLNK(link.st_mode)) continue;  // a dangling link serves nothing
      error = SystemError("cannot read " + full);
      return false;
    }
    if (S_ISDIR(target.st_mode)) {
      if (S_ISLNK(link.st_mode) || skip(relative)) continue;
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
  ScopedFd fd(::open(file.FullPath.c_str(), O_RDONLY | O_CLOEXEC));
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

bool WriteNewPrivateFile(const std::string& path, const std::string& bytes, std::string& error) {
  ScopedFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!fd) {
    error = errno == EEXIST ? path + " already exists; it is not overwritten"
                            : SystemError("cannot create " + path);
    return false;
  }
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
  if (::close(fd.Release()) != 0) {
    error = SystemError("cannot write " + path);
    return false;
  }
  return true;
}

}  // namespace vx::publish
