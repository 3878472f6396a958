#include <memory>

#include "platform/server_folder.h"
#include "sys/code_page.h"
#include "sys/scoped_handles_win.h"

namespace vx::publish {
namespace {

std::string SystemError(const std::string& what) {
  return what + " (Windows error " + std::to_string(::GetLastError()) + ")";
}

FileTime ToFileTime(const FILETIME& t) {
  return static_cast<FileTime>((static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
}

std::int64_t ToSize(DWORD high, DWORD low) {
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(high) << 32) | low);
}

// The name in the ANSI code page, only when no character is lost: the
// updater requests the ANSI bytes, so a name without them cannot be served.
bool AnsiName(const wchar_t* wide, std::string& out) {
  BOOL lossy = FALSE;
  const int length =
      ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, -1, nullptr, 0, nullptr, &lossy);
  if (length <= 0 || lossy) return false;
  out.assign(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, -1, out.data(), length, nullptr, &lossy);
  out.resize(static_cast<std::size_t>(length - 1));
  return !lossy;
}

bool ListInto(const std::wstring& folder, const std::string& ansiFolder, const std::string& prefix,
              const std::function<bool(const std::string&)>& skip, std::vector<ServerFile>& files,
              std::string& error) {
  WIN32_FIND_DATAW found{};
  const ScopedFindHandle search(::FindFirstFileW((folder + L"\\*").c_str(), &found));
  if (!search) {
    error = SystemError("cannot read the folder " + ansiFolder);
    return false;
  }
  do {
    const std::wstring wide = found.cFileName;
    if (wide == L"." || wide == L"..") continue;
    std::string name;
    if (!AnsiName(found.cFileName, name)) {
      error = "a name in " + ansiFolder + " cannot be written in the ANSI code page " +
              std::to_string(AnsiCodePage()) + ", so the updater could never request it";
      return false;
    }
    const std::string relative = prefix.empty() ? name : prefix + "/" + name;
    const std::string full = ansiFolder + "\\" + name;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      error = relative +
              " is a link (a reparse point: symbolic link, junction or mount point): links are "
              "not published, nothing was signed (remove it, or copy the file in)";
      return false;
    }
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      if (skip(relative)) continue;
      if (!ListInto(folder + L"\\" + wide, full, relative, skip, files, error)) return false;
      continue;
    }
    if (skip(relative)) continue;
    ServerFile file;
    file.Relative = relative;
    file.FullPath = full;
    file.Size = ToSize(found.nFileSizeHigh, found.nFileSizeLow);
    file.LastWrite = ToFileTime(found.ftLastWriteTime);
    files.push_back(std::move(file));
  } while (::FindNextFileW(search.Get(), &found));
  if (::GetLastError() != ERROR_NO_MORE_FILES) {
    error = SystemError("cannot read the folder " + ansiFolder);
    return false;
  }
  return true;
}

}  // namespace

bool ListServerFolder(const std::string& folder, const std::function<bool(const std::string&)>& skip,
                      std::vector<ServerFile>& files, std::string& error) {
  std::string root = folder;
  while (root.size() > 3 && (root.back() == '\\' || root.back() == '/')) root.pop_back();
  return ListInto(WideFromAnsi(root), root, std::string(), skip, files, error);
}

std::optional<Sha256Digest> HashServerFile(const ServerFile& file, std::string& error) {
  ScopedFileHandle handle(::CreateFileA(file.FullPath.c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!handle) {
    error = SystemError("cannot open " + file.FullPath);
    return std::nullopt;
  }
  // Opened as itself: a file swapped for a link since it was listed shows
  // as a reparse point here, and is refused rather than read through.
  BY_HANDLE_FILE_INFORMATION opened{};
  if (!::GetFileInformationByHandle(handle.Get(), &opened) ||
      (opened.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    error = file.FullPath + " became a link while it was published; nothing was signed";
    return std::nullopt;
  }
  Sha256 hash;
  std::int64_t total = 0;
  constexpr DWORD kPiece = 256 * 1024;
  std::unique_ptr<char[]> buffer(new char[kPiece]);
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(handle.Get(), buffer.get(), kPiece, &got, nullptr)) {
      error = SystemError("cannot read " + file.FullPath);
      return std::nullopt;
    }
    if (got == 0) break;
    hash.Update(buffer.get(), got);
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
  char full[MAX_PATH * 2];
  const DWORD length = ::GetFullPathNameA(folder.c_str(), sizeof full, full, nullptr);
  if (length == 0 || length >= sizeof full) return {};
  std::string path(full, length);
  while (path.size() > 3 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
  const std::size_t slash = path.find_last_of("\\/:");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

namespace {

// CREATE_NEW fails on any name that exists, a link included; the reparse
// flag keeps the handle on the name itself should one appear meanwhile.
ScopedFileHandle CreateNew(const std::string& path, std::string& error) {
  ScopedFileHandle handle(::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!handle)
    error = ::GetLastError() == ERROR_FILE_EXISTS ? path + " already exists; it is not overwritten"
                                                  : SystemError("cannot create " + path);
  return handle;
}

bool WriteAll(HANDLE handle, const char* data, std::size_t size) {
  while (size > 0) {
    const DWORD piece = size > 0x10000000 ? 0x10000000 : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!::WriteFile(handle, data, piece, &written, nullptr) || written == 0) return false;
    data += written;
    size -= written;
  }
  return true;
}

}  // namespace

bool WriteNewPrivateFile(const std::string& path, const std::string& bytes, std::string& error) {
  return WriteNewFile(path, bytes, error);
}

bool WriteNewFile(const std::string& path, const std::string& bytes, std::string& error) {
  ScopedFileHandle handle = CreateNew(path, error);
  if (!handle) return false;
  if (!WriteAll(handle.Get(), bytes.data(), bytes.size()) || !::CloseHandle(handle.Release())) {
    error = SystemError("cannot write " + path);
    return false;
  }
  return true;
}

bool CopyIntoNewFile(const std::string& from, const std::string& to, std::string& error) {
  ScopedFileHandle source(::CreateFileA(from.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING,
                                        FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  BY_HANDLE_FILE_INFORMATION opened{};
  if (!source || !::GetFileInformationByHandle(source.Get(), &opened) ||
      (opened.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
    error = "cannot open " + from + " as a plain file";
    return false;
  }
  ScopedFileHandle target = CreateNew(to, error);
  if (!target) return false;
  constexpr DWORD kPiece = 256 * 1024;
  std::unique_ptr<char[]> buffer(new char[kPiece]);
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(source.Get(), buffer.get(), kPiece, &got, nullptr)) {
      error = SystemError("cannot read " + from);
      return false;
    }
    if (got == 0) break;
    if (!WriteAll(target.Get(), buffer.get(), got)) {
      error = SystemError("cannot write " + to);
      return false;
    }
  }
  if (!::CloseHandle(target.Release())) {
    error = SystemError("cannot write " + to);
    return false;
  }
  return true;
}

}  // namespace vx::publish
