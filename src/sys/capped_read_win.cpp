/*
 * Opens the file, asks the handle for the length, and reads through that same handle into a buffer
 * one byte longer. ReadExactly succeeds only when end of file comes at exactly that length; the
 * extra byte is then cut off. Writers are let in while the file is open, so its length can change
 * between the two steps.
 */
#include "sys/capped_read.h"

#include <new>

#include "sys/scoped_handles_win.h"

namespace vx {

namespace {

// Reads until end of file into `bytes`, which has room for one byte more
// than the expected size: filling that byte means the file grew.
bool ReadExactly(HANDLE file, std::vector<char>& bytes, std::size_t expected) {
  std::size_t have = 0;
  for (;;) {
    const std::size_t room = bytes.size() - have;
    if (room == 0) return false;
    // ReadFile counts in a 32-bit DWORD; with at most 16 MiB a request, the cast cannot lose bits.
    const DWORD ask = room > (1u << 24) ? (1u << 24) : static_cast<DWORD>(room);
    DWORD got = 0;
    if (!::ReadFile(file, bytes.data() + have, ask, &got, nullptr)) return false;
    // ReadFile reports end of file as success with zero bytes.
    if (got == 0) return have == expected;
    have += got;
  }
}

}  // namespace

CappedRead ReadFileWithin(const std::string& path, std::uint64_t maxBytes, std::vector<char>& bytes) {
  bytes.clear();
  ScopedFileHandle file(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN,
                                      nullptr));
  if (!file) return CappedRead::Unreadable;
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(file.Get(), &size) || size.QuadPart < 0) return CappedRead::Unreadable;
  const auto expected = static_cast<std::uint64_t>(size.QuadPart);
  if (expected > maxBytes || expected >= SIZE_MAX) return CappedRead::TooLarge;
  try {
    bytes.resize(static_cast<std::size_t>(expected) + 1);
  } catch (const std::bad_alloc&) {
    return CappedRead::NoMemory;
  }
  if (!ReadExactly(file.Get(), bytes, static_cast<std::size_t>(expected))) {
    bytes.clear();
    return CappedRead::Unreadable;
  }
  bytes.resize(static_cast<std::size_t>(expected));
  return CappedRead::Read;
}

}  // namespace vx
