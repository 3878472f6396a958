/*
 * Wraps the Win32 ANSI file calls in small functions that report failure as false, nullopt or an
 * empty list. Handles opened for a single call sit in scoped wrappers, so early returns close
 * them. OutputFile instead keeps its handle between calls: open it, write, then call Close, whose
 * result also covers earlier failed writes. Opening again first drops whatever file was still
 * open.
 */
#include "sys/files.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "sys/file_time_win.h"
#include "sys/scoped_handles_win.h"

namespace vx {
namespace {

// The parent part of a path ("" when there is none), cutting trailing
// separators first so "a\b\" has the parent "a".
std::string ParentOf(std::string path) {
  while (!path.empty() && (path.back() == '\\' || path.back() == '/')) path.pop_back();
  const auto cut = path.find_last_of("\\/");
  if (cut == std::string::npos) return {};
  return path.substr(0, cut);
}

// True for "", "C:" and "C:\", which CreateFolders can neither create nor climb above.
bool IsDriveOrRoot(const std::string& path) {
  if (path.empty()) return true;
  if (path.size() == 2 && path[1] == ':') return true;
  if (path.size() == 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/')) return true;
  return false;
}

}  // namespace

bool FileExists(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool FolderExists(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  // INVALID_FILE_ATTRIBUTES has all bits set, so without the first test a missing path would pass
  // as a folder.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::optional<PathFacts> LookUpPath(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
  PathFacts facts;
  facts.Folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  facts.ReadOnly = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  facts.LastWrite = FromFiletime(data.ftLastWriteTime);
  // The high half is widened to 64 bits before the shift, since shifting a 32-bit value by 32 is
  // undefined. High 1 and low 5 give 4294967301.
  facts.Size = facts.Folder ? 0
                            : static_cast<std::int64_t>(static_cast<std::uint64_t>(data.nFileSizeHigh) << 32 |
                                                        data.nFileSizeLow);
  return facts;
}

bool DeleteFileAt(const std::string& path) { return ::DeleteFileA(path.c_str()) != FALSE; }

bool DeleteFileIfPresent(const std::string& path) {
  if (::DeleteFileA(path.c_str())) return true;
  // The error code is read before any other call can overwrite it. A file or parent folder that is
  // already gone counts as success; a file that is in use, for example, does not.
  const DWORD error = ::GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool RenameFile(const std::string& from, const std::string& to) {
  // MoveFileA without flags refuses an existing destination.
  return ::MoveFileA(from.c_str(), to.c_str()) != FALSE;
}

bool MoveReplacing(const std::string& from, const std::string& to) {
  // A rename on one volume: the directory entry is swapped in one step.
  // Without MOVEFILE_COPY_ALLOWED a move across volumes fails instead of
  // copying, so there is never a moment with a half-written destination.
  return ::MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
}

bool CreateHardLinkAt(const std::string& existing, const std::string& link) {
  // The Win32 call takes the new name first, the reverse of this function's order.
  return ::CreateHardLinkA(link.c_str(), existing.c_str(), nullptr) != FALSE;
}

bool CopyFileTo(const std::string& from, const std::string& to) {
  // CopyFile keeps the last-write time and the attributes; the copy is made
  // writable so the flush (and any later replace) can open it.
  if (!::CopyFileA(from.c_str(), to.c_str(), TRUE)) return false;
  // CopyFileA carries the read-only attribute over, and the GENERIC_WRITE open below would then be
  // refused. A failure from here on returns false but leaves the copy in place.
  if (IsReadOnly(to) && !SetReadOnly(to, false)) return false;
  ScopedFileHandle file(::CreateFileA(to.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
  return file && ::FlushFileBuffers(file.Get()) != FALSE;
}

bool IsReadOnly(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

bool SetReadOnly(const std::string& path, bool readOnly) {
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  DWORD wanted = readOnly ? attributes | FILE_ATTRIBUTE_READONLY : attributes & ~FILE_ATTRIBUTE_READONLY;
  if (wanted == attributes) return true;
  // An empty set of attributes has to be spelt FILE_ATTRIBUTE_NORMAL.
  if (wanted == 0) wanted = FILE_ATTRIBUTE_NORMAL;
  return ::SetFileAttributesA(path.c_str(), wanted) != FALSE;
}

std::vector<std::string> FileNamesIn(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  const ScopedFindHandle search(::FindFirstFileA((folder + "\\*").c_str(), &found));
  if (!search) return names;
  // FindFirstFileA has already filled in the first entry, so it is handled before advancing. The
  // directory test also drops "." and "..".
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) names.emplace_back(found.cFileName);
  } while (::FindNextFileA(search.Get(), &found));
  return names;
}

// Creates missing parents first by recursion: for "C:\a\b" it makes "C:\a", whose own parent "C:"
// ends the climb, and then "C:\a\b". A single relative name has an empty parent and is created
// directly. Folders made before a failure stay.
bool CreateFolders(const std::string& path) {
  if (FolderExists(path)) return true;
  if (IsDriveOrRoot(path)) return false;
  const std::string parent = ParentOf(path);
  if (!parent.empty() && !IsDriveOrRoot(parent) && !CreateFolders(parent)) return false;
  if (::CreateDirectoryA(path.c_str(), nullptr)) return true;
  // Another process may have made it meanwhile; a file of that name fails.
  return FolderExists(path);
}

std::optional<FileTime> GetLastWriteTime(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
  return FromFiletime(data.ftLastWriteTime);
}

bool SetLastWriteTime(const std::string& path, FileTime time) {
  // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileA open a folder, so this works for folders
  // as well as files. The two null times passed below leave creation and access times unchanged.
  ScopedFileHandle file(::CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file) return false;
  const FILETIME ft = ToFiletime(time);
  return ::SetFileTime(file.Get(), nullptr, nullptr, &ft) != FALSE;
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
  ScopedFileHandle file(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return std::nullopt;
  std::string bytes;
  char buffer[64 * 1024];
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(file.Get(), buffer, sizeof buffer, &got, nullptr)) return std::nullopt;
    // A successful read of zero bytes marks the end of the file. An empty file therefore yields an
    // empty string, while a read error discards what was gathered and yields nullopt.
    if (got == 0) break;
    bytes.append(buffer, got);
  }
  return bytes;
}

// The old target is kept under the backup name while the replacement takes the target's name.
bool ReplaceFileWith(const std::string& target, const std::string& replacement, const std::string& backup) {
  return ::ReplaceFileA(target.c_str(), replacement.c_str(), backup.c_str(), REPLACEFILE_IGNORE_MERGE_ERRORS,
                        nullptr, nullptr) != FALSE;
}

// OutputFile keeps the HANDLE as an integer so the header stays free of
// <windows.h>; -1 is INVALID_HANDLE_VALUE.

bool OutputFile::Open(const std::string& path) {
  // Closes any earlier file first, so its handle does not leak; it stays closed even if the new
  // open fails. CREATE_ALWAYS then empties an existing file.
  Reset();
  const HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  handle_ = reinterpret_cast<std::intptr_t>(file);
  writeFailed_ = false;
  return true;
}

bool OutputFile::OpenAtEnd(const std::string& path) {
  Reset();
  const HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  // Stored before the seek so that Reset can close the handle if seeking fails.
  handle_ = reinterpret_cast<std::intptr_t>(file);
  writeFailed_ = false;
  LARGE_INTEGER zero{};
  if (::SetFilePointerEx(file, zero, nullptr, FILE_END)) return true;
  Reset();
  return false;
}

// Feeds the first `size` bytes to `take` in pieces of up to 1 MiB, using its own handle and not
// handle_. With full reads, 2500000 bytes arrive as 1048576, 1048576 and 402848. A file shorter
// than `size` or a false from `take` gives false; size 0 succeeds without calling `take`.
bool OutputFile::ReadStart(const std::string& path, std::int64_t size,
                           const std::function<bool(const char*, std::size_t)>& take) {
  const ScopedFileHandle file(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                            nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file) return false;
  std::vector<char> buffer(1024 * 1024);
  bool ok = true;
  while (ok && size > 0) {
    const DWORD want =
        static_cast<DWORD>(std::min<std::int64_t>(size, static_cast<std::int64_t>(buffer.size())));
    DWORD got = 0;
    ok = ::ReadFile(file.Get(), buffer.data(), want, &got, nullptr) && got > 0 && take(buffer.data(), got);
    size -= got;
  }
  return ok;
}

bool OutputFile::Write(const char* data, std::size_t size) {
  if (!IsOpen()) return false;
  const HANDLE file = reinterpret_cast<HANDLE>(handle_);
  while (size > 0) {
    // WriteFile takes a 32-bit count, so larger data goes out in pieces of at most 1 GiB.
    const DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
    DWORD written = 0;
    // Zero bytes written counts as failure, or the loop could spin forever. The flag makes a later
    // Close fail even if the caller ignored this result.
    if (!::WriteFile(file, data, chunk, &written, nullptr) || written == 0) {
      writeFailed_ = true;
      return false;
    }
    data += written;
    size -= written;
  }
  return true;
}

bool OutputFile::SetLastWriteTime(FileTime time) {
  if (!IsOpen()) return false;
  const FILETIME ft = ToFiletime(time);
  return ::SetFileTime(reinterpret_cast<HANDLE>(handle_), nullptr, nullptr, &ft) != FALSE;
}

bool OutputFile::Close() {
  if (!IsOpen()) return false;
  // handle_ becomes -1 at once, so the object counts as closed whatever follows, and a second
  // Close returns false. Release hands the handle to the explicit CloseHandle, whose result is
  // needed, and keeps the wrapper from closing it again.
  ScopedFileHandle file(reinterpret_cast<HANDLE>(std::exchange(handle_, -1)));
  const bool flushed = ::FlushFileBuffers(file.Get()) != FALSE;
  const bool closed = ::CloseHandle(file.Release()) != FALSE;
  return flushed && closed && !std::exchange(writeFailed_, false);
}

// Abandons the file without flushing or reporting errors; writeFailed_ is left for the next open
// to clear.
void OutputFile::Reset() {
  if (!IsOpen()) return;
  ::CloseHandle(reinterpret_cast<HANDLE>(std::exchange(handle_, -1)));
}

}  // namespace vx
