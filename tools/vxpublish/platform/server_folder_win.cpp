/*
 * Finds a folder's own name and writes a file that must not exist yet. For the write, the file is
 * opened first, then filled piece by piece, then closed, and the first step that fails ends the
 * call with a text in `error`.
 */
#include <memory>

#include "platform/server_folder.h"
#include "sys/code_page.h"
#include "sys/scoped_handles_win.h"

namespace vx::publish {
namespace {

std::string SystemError(const std::string& what) {
  return what + " (Windows error " + std::to_string(::GetLastError()) + ")";
}

}  // namespace

std::string FolderOwnName(const std::string& folder) {
  char full[MAX_PATH * 2];
  const DWORD length = ::GetFullPathNameA(folder.c_str(), sizeof full, full, nullptr);
  // A result as large as the buffer or larger is the size the path would have needed, so `full`
  // holds no path then; the caller gets an empty name.
  if (length == 0 || length >= sizeof full) return {};
  std::string path(full, length);
  while (path.size() > 3 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
  // "C:\rel\" has lost its trailing slash by now and gives "rel"; a bare root "C:\" keeps it and
  // gives an empty name.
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
    // A successful write of zero bytes counts as failure, since the loop would otherwise never
    // end.
    if (!::WriteFile(handle, data, piece, &written, nullptr) || written == 0) return false;
    data += written;
    size -= written;
  }
  return true;
}

}  // namespace

bool WriteNewPrivateFile(const std::string& path, const std::string& bytes, std::string& error) {
  ScopedFileHandle handle = CreateNew(path, error);
  if (!handle) return false;
  // Release() gives the handle up before the explicit close, so the destructor does not close it
  // again, and a failing close is still reported.
  if (!WriteAll(handle.Get(), bytes.data(), bytes.size()) || !::CloseHandle(handle.Release())) {
    error = SystemError("cannot write " + path);
    return false;
  }
  return true;
}

}  // namespace vx::publish
