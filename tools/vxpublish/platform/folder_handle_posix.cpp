/*
 * Gives access to a folder tree through open descriptors, so names are resolved from a folder
 * already held and not from its path text. OpenTop opens the starting folder; Folder and OpenFile
 * check a relative path with ValidRelative and reach it through OpenBeneath, while Entries,
 * CreateNew, Rename and Delete act on names directly in the held folder. Facts are read once, at
 * opening or listing, and are not refreshed. Failures travel through errno, so a message must be
 * built before another call changes it.
 */
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/folder_handle.h"
#include "sys/scoped_handles_posix.h"

#if defined(__linux__) && defined(SYS_openat2)
// SYS_openat2 only shows that the build headers know the call; the running kernel may still lack
// it, so OpenBeneath keeps a fallback.
#define VX_HAVE_OPENAT2 1
#endif

namespace vx::publish {

struct HeldFile::State {
  ScopedFd Fd;
  EntryFacts Facts;
};

// Path serves messages and the Path of folders opened beneath; access goes through Fd, so it still
// reaches the same folder if that is renamed meanwhile.
struct FolderHandle::State {
  ScopedFd Fd;
  std::string Path;
  EntryFacts Facts;
};

namespace {

constexpr FileTime kUnixEpochTicks = 116444736000000000LL;

std::string SystemError(const std::string& what) { return what + ": " + ::strerror(errno); }

EntryFacts FactsOf(const struct stat& s) {
  EntryFacts facts;
  facts.Kind = S_ISREG(s.st_mode)   ? EntryKind::File
               : S_ISDIR(s.st_mode) ? EntryKind::Folder
               : S_ISLNK(s.st_mode) ? EntryKind::Link
                                    : EntryKind::Other;
  facts.Size = static_cast<std::int64_t>(s.st_size);
  // Converts to 100 ns ticks: a tv_sec of 1 and a tv_nsec of 1550 give the epoch constant plus
  // kTicksPerSecond plus 15, the rest being cut off. Times before 1970 have a negative tv_sec and
  // come out below the constant.
  facts.LastWrite =
      kUnixEpochTicks + static_cast<FileTime>(s.st_mtim.tv_sec) * kTicksPerSecond + s.st_mtim.tv_nsec / 100;
  facts.Device = static_cast<std::uint64_t>(s.st_dev);
  facts.Identity = static_cast<std::uint64_t>(s.st_ino);
  return facts;
}

// Splits at each slash and refuses parts that are empty, "." or "..", so a path cannot climb out
// by its spelling. "a/b" passes as "a" then "b"; "a//b" fails on the empty part between the
// slashes, "a/../b" on "..". Links are not seen here: that is left to the opening calls.
bool ValidRelative(const std::string& relative) {
  if (relative.empty() || relative.front() == '/' || relative.back() == '/') return false;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = relative.find('/', start);
    const std::string part = relative.substr(start, slash == std::string::npos ? slash : slash - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string::npos) return true;
    start = slash + 1;
  }
}

#ifdef VX_HAVE_OPENAT2
// The kernel's struct open_how and RESOLVE_ flags (a fixed ABI, as in
// <linux/openat2.h>).
struct OpenHow {
  std::uint64_t Flags;
  std::uint64_t Mode;
  std::uint64_t Resolve;
};
constexpr std::uint64_t kResolveNoMagicLinks = 0x02;
constexpr std::uint64_t kResolveNoSymlinks = 0x04;
constexpr std::uint64_t kResolveBeneath = 0x08;
#endif

// A test forces the part-by-part walk to check it where the kernel has openat2.
bool Openat2Allowed() {
  // Read once, at the first call: changing the variable later has no effect, and even an empty
  // value counts as set.
  static const bool allowed = std::getenv("VXPUBLISH_TEST_NO_OPENAT2") == nullptr;
  return allowed;
}

// `relative` opened beneath `dir` with `flags`, no link followed on the way
// or at its end; -1 with errno (ELOOP or ENOTDIR for a link met).
int OpenBeneath(int dir, const std::string& relative, int flags, mode_t mode) {
  flags |= O_CLOEXEC | O_NOFOLLOW;
#ifdef VX_HAVE_OPENAT2
  if (Openat2Allowed()) {
    OpenHow how{};
    how.Flags = static_cast<std::uint64_t>(flags);
    // openat2 rejects a nonzero mode when nothing is to be created, unlike openat, which ignores
    // it.
    how.Mode = (flags & O_CREAT) ? mode : 0;
    // Links are refused in each part of the path, not just the last as O_NOFOLLOW does, and a path
    // that leaves `dir` fails with EXDEV.
    how.Resolve = kResolveBeneath | kResolveNoSymlinks | kResolveNoMagicLinks;
    const long fd = ::syscall(SYS_openat2, dir, relative.c_str(), &how, sizeof how);
    // Just the errors that mean "call not available here" lead to the walk below; others, such as
    // ENOENT or ELOOP, are the answer for this path and go back to the caller.
    if (fd >= 0 || (errno != ENOSYS && errno != EPERM && errno != E2BIG)) return static_cast<int>(fd);
  }
#endif
  // Older kernels (and filters that refuse the call): one part at a time,
  // each opened as itself.
  ScopedFd current;
  // For "a/b/c" the loop opens "a" from `dir`, then "b" from "a", and the last openat takes "c"
  // from "b" with the caller's flags. O_NOFOLLOW guards just the last part of a path, hence one
  // part per call. `current` must own the folder that `at` refers to, or the descriptor would be
  // closed before its next use.
  int at = dir;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = relative.find('/', start);
    if (slash == std::string::npos) break;
    const std::string part = relative.substr(start, slash - start);
    ScopedFd next(::openat(at, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next) return -1;
    current = std::move(next);
    at = current.Get();
    start = slash + 1;
  }
  return ::openat(at, relative.c_str() + start, flags, mode);
}

// Reads errno, so it must follow the failed call directly. EXDEV is how openat2 reports a path
// that would leave the starting folder.
std::string LinkOrError(const std::string& path) {
  if (errno == ELOOP || errno == ENOTDIR || errno == EXDEV)
    return path + " is a link, or lies behind one: links are not followed, nothing was done";
  return SystemError("cannot open " + path);
}

std::string OtherKindRefusal(const std::string& path) {
  return path +
         " is not a regular file or folder (a FIFO, socket or device): it is not read, nothing was done";
}

}  // namespace

HeldFile::HeldFile() = default;
HeldFile::HeldFile(std::shared_ptr<State> state) : state_(std::move(state)) {}
HeldFile::~HeldFile() = default;
HeldFile::HeldFile(HeldFile&&) noexcept = default;
HeldFile& HeldFile::operator=(HeldFile&&) noexcept = default;

// Returns the bytes read, possibly fewer than `size`, 0 at the end of the file and -1 on failure.
// A read interrupted by a signal is repeated.
std::int64_t HeldFile::Read(char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t got = ::read(state_->Fd.Get(), buffer, size);
    if (got >= 0 || errno != EINTR) return got;
  }
}

// write may take less than it was offered: of 10 bytes it may take 4, and the loop goes on with
// the 6 left. On false, part of the data may already be in the file.
bool HeldFile::WriteAll(const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t put = ::write(state_->Fd.Get(), data, size);
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

// Release gives up ownership first, so the destructor does not close the same number again. The
// result matters after writing, since some file systems report a failed write only at close. Read
// and WriteAll must not be called afterwards.
bool HeldFile::Close() { return ::close(state_->Fd.Release()) == 0; }

const EntryFacts& HeldFile::Facts() const { return state_->Facts; }

FolderHandle::FolderHandle() = default;
FolderHandle::FolderHandle(std::shared_ptr<State> state) : state_(std::move(state)) {}
FolderHandle::~FolderHandle() = default;

// Trailing slashes go first because "link/" would make the system follow the link in spite of
// O_NOFOLLOW; "/" alone is kept. O_NOFOLLOW concerns the last part, so folders above it may be
// reached through links.
std::optional<FolderHandle> FolderHandle::OpenTop(const std::string& path, std::string& error) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  auto state = std::make_shared<State>();
  state->Fd.Reset(::open(trimmed.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  struct stat s {};
  // fstat runs only if the open succeeded, so errno belongs to whichever of the two failed.
  if (!state->Fd || ::fstat(state->Fd.Get(), &s) != 0) {
    error = errno == ELOOP || errno == ENOTDIR ? trimmed + " is not a folder (or is a link to one)"
                                               : SystemError("cannot read the folder " + trimmed);
    return std::nullopt;
  }
  state->Path = trimmed;
  state->Facts = FactsOf(s);
  return FolderHandle(std::move(state));
}

std::optional<FolderHandle> FolderHandle::Folder(const std::string& relative, bool create,
                                                 std::string& error) const {
  const std::string path = state_->Path + "/" + relative;
  if (!ValidRelative(relative)) {
    error = path + " is not a name beneath the folder";
    return std::nullopt;
  }
  if (create) {
    const std::size_t slash = relative.rfind('/');
    std::optional<FolderHandle> parent;
    if (slash != std::string::npos) {
      // Creates from the top down: for "a/b/c" the calls recurse to "a", then make "b" inside it
      // and "c" inside "b", each through the parent's descriptor.
      parent = Folder(relative.substr(0, slash), true, error);
      if (!parent) return std::nullopt;
    }
    const int at = parent ? parent->state_->Fd.Get() : state_->Fd.Get();
    const std::string last = slash == std::string::npos ? relative : relative.substr(slash + 1);
    // EEXIST is accepted, whatever kind of entry has the name: if it is a link or a file, the open
    // below refuses it.
    if (::mkdirat(at, last.c_str(), 0755) != 0 && errno != EEXIST) {
      error = SystemError("cannot create " + path);
      return std::nullopt;
    }
  }
  auto state = std::make_shared<State>();
  state->Fd.Reset(OpenBeneath(state_->Fd.Get(), relative, O_RDONLY | O_DIRECTORY | O_NONBLOCK, 0));
  struct stat s {};
  if (!state->Fd || ::fstat(state->Fd.Get(), &s) != 0) {
    error = LinkOrError(path);
    return std::nullopt;
  }
  state->Path = path;
  state->Facts = FactsOf(s);
  return FolderHandle(std::move(state));
}

// Appends to `entries` without clearing it, and what was added before a failure stays. Opening "."
// anew also gives the listing its own read position; a duplicated descriptor would share it, and a
// second listing would start where the first ended.
bool FolderHandle::Entries(std::vector<FolderEntry>& entries, std::string& error) const {
  // The listing reads its own descriptor of the same folder: fdopendir
  // takes the one it is given.
  const ScopedDirectoryStream dir(
      ::fdopendir(::openat(state_->Fd.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)));
  if (!dir) {
    error = SystemError("cannot read the folder " + state_->Path);
    return false;
  }
  for (;;) {
    // readdir returns null both at the end and on failure; errno tells them apart only if cleared
    // before each call, as fstatat below may set it.
    errno = 0;
    const dirent* entry = ::readdir(dir.Get());
    if (entry == nullptr) {
      if (errno == 0) return true;
      error = SystemError("cannot read the folder " + state_->Path);
      return false;
    }
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat s {};
    // Describes the entry itself, so a link is listed as a link and not as its target.
    if (::fstatat(state_->Fd.Get(), name.c_str(), &s, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;  // gone since the listing
      error = SystemError("cannot read " + state_->Path + "/" + name);
      return false;
    }
    entries.push_back({name, FactsOf(s)});
  }
}

// Gives nullopt for an invalid path, a parent that cannot be opened and a missing entry alike; the
// reason is dropped. Links among the parents are refused, but a link as the last part is described
// as one.
std::optional<EntryFacts> FolderHandle::Look(const std::string& relative) const {
  if (!ValidRelative(relative)) return std::nullopt;
  const std::size_t slash = relative.rfind('/');
  std::string error;
  std::optional<FolderHandle> parent;
  if (slash != std::string::npos) {
    parent = Folder(relative.substr(0, slash), false, error);
    if (!parent) return std::nullopt;
  }
  const int at = parent ? parent->state_->Fd.Get() : state_->Fd.Get();
  const std::string last = slash == std::string::npos ? relative : relative.substr(slash + 1);
  struct stat s {};
  if (::fstatat(at, last.c_str(), &s, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return FactsOf(s);
}

std::string FolderHandle::LinkTarget(const std::string& name) const {
  char target[4096];
  // readlinkat writes no terminating zero, so the string is built from the length; targets over
  // 4095 bytes are cut.
  const ssize_t length = ::readlinkat(state_->Fd.Get(), name.c_str(), target, sizeof target - 1);
  return length < 0 ? std::string("?") : std::string(target, static_cast<std::size_t>(length));
}

std::optional<HeldFile> FolderHandle::OpenFile(const std::string& relative, std::string& error) const {
  const std::string path = state_->Path + "/" + relative;
  if (!ValidRelative(relative)) {
    error = path + " is not a name beneath the folder";
    return std::nullopt;
  }
  // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused
  // by its kind right after.
  auto state = std::make_shared<HeldFile::State>();
  state->Fd.Reset(OpenBeneath(state_->Fd.Get(), relative, O_RDONLY | O_NONBLOCK | O_NOCTTY, 0));
  struct stat s {};
  if (!state->Fd || ::fstat(state->Fd.Get(), &s) != 0) {
    error = LinkOrError(path);
    return std::nullopt;
  }
  // The kind comes from the opened descriptor, not from an earlier look at the name, so it is that
  // of the very file that will be read.
  if (!S_ISREG(s.st_mode)) {
    error = S_ISDIR(s.st_mode) ? path + " is a folder, not a file" : OtherKindRefusal(path);
    return std::nullopt;
  }
  const int flags = ::fcntl(state->Fd.Get(), F_GETFL);
  // The flag was needed just for the opening; reads through HeldFile are meant to block normally.
  if (flags >= 0) ::fcntl(state->Fd.Get(), F_SETFL, flags & ~O_NONBLOCK);
  state->Facts = FactsOf(s);
  return HeldFile(std::move(state));
}

// O_EXCL makes check and creation one step, and it also fails on an existing link, even one that
// leads nowhere. The mode 0644 is narrowed by the process's umask.
std::optional<HeldFile> FolderHandle::CreateNew(const std::string& name, std::string& error) const {
  const std::string path = state_->Path + "/" + name;
  if (!ValidRelative(name) || name.find('/') != std::string::npos) {
    error = path + " is not a name in the folder";
    return std::nullopt;
  }
  auto state = std::make_shared<HeldFile::State>();
  state->Fd.Reset(
      ::openat(state_->Fd.Get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  struct stat s {};
  if (!state->Fd || ::fstat(state->Fd.Get(), &s) != 0) {
    error = errno == EEXIST ? path + " already exists; it is not overwritten"
                            : SystemError("cannot create " + path);
    return std::nullopt;
  }
  // Taken while the file is still empty; WriteAll does not update the size.
  state->Facts = FactsOf(s);
  return HeldFile(std::move(state));
}

// An existing file named `to` is replaced in one step: others see the old file or the new one, not
// a gap.
bool FolderHandle::Rename(const std::string& from, const std::string& to, std::string& error) const {
  if (::renameat(state_->Fd.Get(), from.c_str(), state_->Fd.Get(), to.c_str()) == 0) return true;
  error = SystemError("cannot rename " + state_->Path + "/" + from + " to " + to);
  return false;
}

bool FolderHandle::Delete(const std::string& name, std::string& error) const {
  // With flags 0 a folder is refused, and a link is removed itself, not its target.
  if (::unlinkat(state_->Fd.Get(), name.c_str(), 0) == 0) return true;
  error = SystemError("cannot remove " + state_->Path + "/" + name);
  return false;
}

EntryFacts FolderHandle::Facts() const { return state_->Facts; }

const std::string& FolderHandle::Path() const { return state_->Path; }

}  // namespace vx::publish
