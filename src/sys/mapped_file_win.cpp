#include "sys/mapped_file.h"

#include <windows.h>

#include "sys/scoped_handles_win.h"

namespace vx {

void MappedFile::Unmap(const char* data, std::size_t) { ::UnmapViewOfFile(data); }

CappedRead MapFileWithin(const std::string& path, std::uint64_t maxBytes, MappedFile& file) {
  file = MappedFile();
  // Others may keep reading and writing it, as with any read of an
  // installed file; a folder fails to open here.
  ScopedFileHandle handle(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!handle) return CappedRead::Unreadable;
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(handle.Get(), &size) || size.QuadPart < 0) return CappedRead::Unreadable;
  const auto bytes = static_cast<std::uint64_t>(size.QuadPart);
  if (bytes > maxBytes || bytes >= SIZE_MAX) return CappedRead::TooLarge;
  if (bytes == 0) return CappedRead::Read;  // an empty file cannot be mapped
  // The view keeps the mapping alive: neither handle is needed once it is made.
  ScopedKernelHandle mapping(::CreateFileMappingA(handle.Get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
  if (!mapping) return CappedRead::Unreadable;
  const void* view = ::MapViewOfFile(mapping.Get(), FILE_MAP_READ, 0, 0, static_cast<SIZE_T>(bytes));
  if (view == nullptr) {
    const DWORD error = ::GetLastError();
    return error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_COMMITMENT_LIMIT ? CappedRead::NoMemory
                                                                               : CappedRead::Unreadable;
  }
  file.data_ = static_cast<const char*>(view);
  file.size_ = static_cast<std::size_t>(bytes);
  return CappedRead::Read;
}

}  // namespace vx
