/*
 * Carries out the file operations with POSIX calls and turns their results into a bool or an
 * optional. Public functions convert their paths with Native first; the helpers IsFolder, ParentOf
 * and CreateNativeFolders expect paths already converted. Times pass through ToTimespec and
 * FromTimespec, which shift between the 1601 tick scale and Unix seconds. An OutputFile is opened,
 * written, given its time if wanted and then closed, with `handle_` and `writeFailed_` carrying
 * its state between those calls.
 */
#include "sys/files.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "sys/scoped_handles_posix.h"
#include "sys/text_rules.h"

namespace vx {
namespace {

// Paths are written with the Windows separator throughout the program.
std::string Native(const std::string& path) { return ForwardSlashes(path); }

// One tick before 1970 becomes -1 seconds and 999,999,900 nanoseconds, since the kernel wants the
// nanosecond part never negative.
timespec ToTimespec(FileTime time) {
  const UnixTime unix = ToUnixTime(time);
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(unix.Seconds);
  ts.tv_nsec = static_cast<long>(unix.Nanoseconds);
  return ts;
}

// Nanoseconds are cut to whole 100-ns ticks, so a time read back can be up to 99 ns earlier than
// the one on disk.
FileTime FromTimespec(const timespec& ts) { return FromUnixTime(ts.tv_sec, ts.tv_nsec); }

// Gives "a" for "a/b/", "/" for "/a", and an empty string for a bare name such as "a".
std::string ParentOf(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const auto cut = path.find_last_of('/');
  if (cut == std::string::npos) return {};
  if (cut == 0) return "/";
  return path.substr(0, cut);
}

bool IsFolder(const std::string& nativePath) {
  struct stat st {};
  return ::stat(nativePath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Works upwards until it meets a folder that exists, then creates the missing ones on the way back
// down. An empty parent means the path is relative to the current folder, so there is nothing
// above it to make.
bool CreateNativeFolders(const std::string& path) {
  if (path.empty()) return false;
  if (IsFolder(path)) return true;
  const std::string parent = ParentOf(path);
  if (!parent.empty() && !CreateNativeFolders(parent)) return false;
  if (::mkdir(path.c_str(), 0777) == 0) return true;
  // Another process may have made the folder since the check above; that counts as success, while
  // a file of that name does not.
  return errno == EEXIST && IsFolder(path);
}

}  // namespace

bool FileExists(const std::string& path) {
  struct stat st {};
  // stat follows symbolic links, so a link to a folder is no file and a dangling link does not
  // exist.
  return ::stat(Native(path).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool FolderExists(const std::string& path) { return IsFolder(Native(path)); }

std::optional<PathFacts> LookUpPath(const std::string& path) {
  struct stat st {};
  if (::stat(Native(path).c_str(), &st) != 0) return std::nullopt;
  PathFacts facts;
  facts.Folder = S_ISDIR(st.st_mode);
  // Looks only at the owner's write bit, whoever runs the process, so it agrees with IsReadOnly.
  facts.ReadOnly = (st.st_mode & S_IWUSR) == 0;
  facts.LastWrite = FromTimespec(st.st_mtim);
  facts.Size = facts.Folder ? 0 : static_cast<std::int64_t>(st.st_size);
  return facts;
}

bool DeleteFileAt(const std::string& path) {
  const std::string native = Native(path);
  // Unlike DeleteFileIfPresent, a missing file is a failure here, because unlink then fails.
  if (IsFolder(native)) return false;
  return ::unlink(native.c_str()) == 0;
}

bool DeleteFileIfPresent(const std::string& path) {
  if (::unlink(Native(path).c_str()) == 0) return true;
  // ENOTDIR means that a part of the path before the last name is a file, so nothing can exist
  // under it.
  return errno == ENOENT || errno == ENOTDIR;
}

bool RenameFile(const std::string& from, const std::string& to) {
  const std::string source = Native(from);
  const std::string target = Native(to);
  if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return true;
  // Only these two errors say that the flag is not supported; another one, such as EEXIST for a
  // taken name, is the final answer.
  if (errno != EINVAL && errno != ENOSYS) return false;
  // File systems without the no-replace flag: check first (racy, tests only).
  struct stat st {};
  // lstat does not follow links, so even a dangling link counts as a taken name.
  if (::lstat(target.c_str(), &st) == 0) return false;
  return ::rename(source.c_str(), target.c_str()) == 0;
}

bool MoveReplacing(const std::string& from, const std::string& to) {
  // rename() swaps the name in one step. The native build only serves the
  // tests, so the parent folder is not synced.
  return ::rename(Native(from).c_str(), Native(to).c_str()) == 0;
}

bool CreateHardLinkAt(const std::string& existing, const std::string& link) {
  return ::link(Native(existing).c_str(), Native(link).c_str()) == 0;
}

bool CopyFileTo(const std::string& from, const std::string& to) {
  const std::string source = Native(from);
  struct stat st {};
  if (::stat(source.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  ScopedFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in) return false;
  // O_EXCL makes the open fail when the name is taken, so an existing file is left untouched.
  ScopedFd out(::open(Native(to).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (!out) return false;
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t got = ::read(in.Get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    // write may take fewer bytes than asked for, so the rest is offered again from `done`.
    for (ssize_t done = 0; done < got;) {
      const ssize_t written = ::write(out.Get(), buffer + done, static_cast<std::size_t>(got - done));
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) return false;
      done += written;
    }
  }
  if (::fsync(out.Get()) != 0) return false;
  // The time is set after the last write, because writing would move it on again. UTIME_OMIT
  // leaves the access time as it is, and the source's time comes from the stat made before the
  // copy.
  timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1] = st.st_mtim;
  return ::futimens(out.Get(), times) == 0;
}

bool IsReadOnly(const std::string& path) {
  struct stat st {};
  return ::stat(Native(path).c_str(), &st) == 0 && (st.st_mode & S_IWUSR) == 0;
}

bool SetReadOnly(const std::string& path, bool readOnly) {
  const std::string native = Native(path);
  struct stat st {};
  if (::stat(native.c_str(), &st) != 0) return false;
  // Setting removes write permission for everyone, clearing gives it back to the owner alone: 0664
  // becomes 0444 and then 0644.
  const mode_t mode = readOnly ? (st.st_mode & ~(S_IWUSR | S_IWGRP | S_IWOTH)) : (st.st_mode | S_IWUSR);
  return ::chmod(native.c_str(), mode & 07777) == 0;
}

std::vector<std::string> FileNamesIn(const std::string& folder) {
  std::vector<std::string> names;
  const std::string native = Native(folder);
  const ScopedDir dir(::opendir(native.c_str()));
  if (!dir) return names;
  while (const dirent* entry = ::readdir(dir.Get())) {
    const std::string name = entry->d_name;
    struct stat st {};
    // The entry is looked up by its full path, as the bare name would be sought in the current
    // folder. Requiring a regular file also drops "." and "..", and an entry that vanished
    // meanwhile is passed over.
    if (::stat((native + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.push_back(name);
  }
  return names;
}

bool CreateFolders(const std::string& path) { return CreateNativeFolders(Native(path)); }

std::optional<FileTime> GetLastWriteTime(const std::string& path) {
  struct stat st {};
  if (::stat(Native(path).c_str(), &st) != 0) return std::nullopt;
  return FromTimespec(st.st_mtim);
}

bool SetLastWriteTime(const std::string& path, FileTime time) {
  timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1] = ToTimespec(time);
  return ::utimensat(AT_FDCWD, Native(path).c_str(), times, 0) == 0;
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
  const std::string native = Native(path);
  // Opening a folder for reading succeeds on POSIX, so it is refused beforehand. An empty file
  // gives an empty string, not nullopt.
  if (IsFolder(native)) return std::nullopt;
  ScopedFd file(::open(native.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file) return std::nullopt;
  std::string bytes;
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t got = ::read(file.Get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  return bytes;
}

// The order keeps `target` present throughout: rights are copied to the replacement, the old file
// gets its second name, and rename then swaps the new file in. If the link fails, for instance
// because `backup` exists, the target is unchanged but the replacement already has the new rights.
// If the rename fails, the old file stays under both names.
bool ReplaceFileWith(const std::string& target, const std::string& replacement, const std::string& backup) {
  const std::string nativeTarget = Native(target);
  const std::string nativeReplacement = Native(replacement);
  struct stat st {};
  // Like ReplaceFile: the target must exist, and its access rights stay.
  if (::stat(nativeTarget.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  const mode_t mode = st.st_mode & 07777;
  struct stat replacementStat {};
  if (::stat(nativeReplacement.c_str(), &replacementStat) != 0 || S_ISDIR(replacementStat.st_mode))
    return false;
  if (::chmod(nativeReplacement.c_str(), mode) != 0) return false;
  // The backup is a second name of the old file, so the target never stands empty.
  if (::link(nativeTarget.c_str(), Native(backup).c_str()) != 0) return false;
  return ::rename(nativeReplacement.c_str(), nativeTarget.c_str()) == 0;
}

// The descriptor is kept in handle_; -1 means closed.

bool OutputFile::Open(const std::string& path) {
  // A file still open from before is closed first, without reporting its earlier errors.
  Reset();
  const int fd = ::open(Native(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  handle_ = fd;
  writeFailed_ = false;
  return true;
}

bool OutputFile::OpenAtEnd(const std::string& path) {
  Reset();
  // Without O_CREAT a missing file is a failure; O_APPEND puts each write at the current end of
  // the file.
  const int fd = ::open(Native(path).c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) return false;
  handle_ = fd;
  writeFailed_ = false;
  return true;
}

bool OutputFile::ReadStart(const std::string& path, std::int64_t size,
                           const std::function<bool(const char*, std::size_t)>& take) {
  const ScopedFd fd(::open(Native(path).c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return false;
  std::vector<char> buffer(1024 * 1024);
  bool ok = true;
  while (ok && size > 0) {
    // A size of 2.5 MiB is asked for as 1, 1 and 0.5 MiB, so bytes past `size` are never handed
    // on. A size of 0 succeeds once the file opens, without calling `take`.
    const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(size, buffer.size()));
    const ssize_t got = ::read(fd.Get(), buffer.data(), want);
    if (got < 0 && errno == EINTR) continue;
    // End of file before `size` bytes gives `got` 0, which ends the loop as a failure and skips
    // `take`.
    ok = got > 0 && take(buffer.data(), static_cast<std::size_t>(got));
    size -= got > 0 ? got : 0;
  }
  return ok;
}

bool OutputFile::Write(const char* data, std::size_t size) {
  if (!IsOpen()) return false;
  while (size > 0) {
    const ssize_t written = ::write(static_cast<int>(handle_), data, size);
    if (written < 0 && errno == EINTR) continue;
    // A result of 0 also counts as failure, since retrying without progress might never end. The
    // flag stays set even if a later Write succeeds, so Close still reports the gap.
    if (written <= 0) {
      writeFailed_ = true;
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

// A failure is told only by this result; it does not set `writeFailed_`, so Close will not repeat
// it.
bool OutputFile::SetLastWriteTime(FileTime time) {
  if (!IsOpen()) return false;
  timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1] = ToTimespec(time);
  return ::futimens(static_cast<int>(handle_), times) == 0;
}

bool OutputFile::Close() {
  if (!IsOpen()) return false;
  // The handle is marked closed before close() runs, so a failed close is not tried again on a
  // number the system may have given to another file. A second Close returns false.
  const int fd = static_cast<int>(std::exchange(handle_, -1));
  const bool closed = ::close(fd) == 0;
  return closed && !std::exchange(writeFailed_, false);
}

// Drops the descriptor without a result, and leaves `writeFailed_` for Open or OpenAtEnd to clear
// once the new file is open.
void OutputFile::Reset() {
  if (!IsOpen()) return;
  ::close(static_cast<int>(std::exchange(handle_, -1)));
}

}  // namespace vx
