#include "sys/lock_file.h"

#include "sys/last_error.h"
#include "sys/scoped_handles_win.h"

namespace vx {
namespace {

// Why the file behind `file` cannot serve as a lock; "" when it can: a
// plain file on a disk with this one name.
std::string WhyNotAPlainFile(HANDLE file) {
  if (::GetFileType(file) != FILE_TYPE_DISK) return "it is a device or a pipe, not a file";
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(file, &info)) {
    return "its kind cannot be read: " + DescribeErrorCode(::GetLastError());
  }
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return "it is a link or a reparse point";
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return "it is a folder";
  // Another name of the same file (a hard link to the program, say) would
  // be held shut for every other opener while the run lasts.
  if (info.nNumberOfLinks > 1) return "the file has other names (hard links)";
  return {};
}

}  // namespace

LockFile::LockFile(const std::string& path) : handle_(INVALID_HANDLE_VALUE) {
  // Read and write access: Wine opens the host's file with the matching
  // mode, and only read-write opens a pipe planted there without waiting
  // for its other end. The link flag opens a link as itself, never its
  // target.
  ScopedFileHandle file(::CreateFileA(
      path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  const DWORD error = ::GetLastError();
  if (!file) {
    state_ = error == ERROR_SHARING_VIOLATION ? State::HeldElsewhere : State::NotTaken;
    if (state_ == State::NotTaken) why_ = path + " cannot be opened: " + DescribeErrorCode(error);
    return;
  }
  if (std::string why = WhyNotAPlainFile(file.Get()); !why.empty()) {
    // Closing deletes the name: what was planted there is gone for the
    // next run, which then makes its lock afresh.
    why_ = path + " is not the updater's lock: " + why;
    return;
  }
  handle_ = file.Release();
  state_ = State::Held;
}

LockFile::~LockFile() { ScopedFileHandle owned(static_cast<HANDLE>(handle_)); }

bool LockFileIsHeld(const std::string& path) {
  // Data access, for the sharing check to apply; sharing everything, so
  // this brief open never stands in a taker's way but for its own moment.
  ScopedFileHandle file(::CreateFileA(path.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (file) return false;
  return ::GetLastError() == ERROR_SHARING_VIOLATION;
}

}  // namespace vx
