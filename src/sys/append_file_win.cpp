#include "sys/append_file.h"

#include "sys/scoped_handles_win.h"

namespace vx {

struct AppendFile::Handle {
  ScopedFileHandle file;
};

AppendFile::AppendFile() = default;
AppendFile::~AppendFile() = default;

bool AppendFile::Open(const std::string& path) {
  Close();
  // FILE_APPEND_DATA alone makes every write go to the end, also when another
  // program appends to the same file meanwhile. Sharing the right to delete
  // keeps an open log from stopping a rename of its name (a listed file of
  // the same name).
  ScopedFileHandle file(::CreateFileA(path.c_str(), FILE_APPEND_DATA,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  handle_ = std::make_unique<Handle>(Handle{std::move(file)});
  return true;
}

bool AppendFile::Append(const char* data, std::size_t size) {
  if (!IsOpen()) return false;
  while (size > 0) {
    const DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!::WriteFile(handle_->file.Get(), data, chunk, &written, nullptr) || written == 0) return false;
    data += written;
    size -= written;
  }
  return true;
}

void AppendFile::Close() { handle_.reset(); }

bool AppendFile::IsOpen() const { return handle_ != nullptr; }

std::optional<std::int64_t> FileSizeAt(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return std::nullopt;
  return (static_cast<std::int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

}  // namespace vx
