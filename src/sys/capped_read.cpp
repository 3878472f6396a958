#include "sys/capped_read.h"

#include <new>

#include "sys/read_only_file.h"

namespace vx {
namespace {

// The most asked of the system in one read.
constexpr std::size_t kLargestRead = std::size_t{1} << 24;

// Reads until end of file into `bytes`, which has room for one byte more
// than the expected size: filling that byte means the file grew.
bool ReadExactly(ReadOnlyFile& file, std::vector<char>& bytes, std::size_t expected) {
  std::size_t have = 0;
  for (;;) {
    const std::size_t room = bytes.size() - have;
    if (room == 0) return false;
    const std::optional<std::size_t> got =
        file.ReadSome(bytes.data() + have, room > kLargestRead ? kLargestRead : room);
    if (!got) return false;
    if (*got == 0) return have == expected;
    have += *got;
  }
}

}  // namespace

CappedRead ReadFileWithin(const std::string& path, std::uint64_t maxBytes, std::vector<char>& bytes) {
  bytes.clear();
  const std::unique_ptr<ReadOnlyFile> file = ReadOnlyFile::Open(path);
  if (!file) return CappedRead::Unreadable;
  const std::optional<std::uint64_t> size = file->Size();
  if (!size) return CappedRead::Unreadable;
  const std::uint64_t expected = *size;
  if (expected > maxBytes || expected >= SIZE_MAX) return CappedRead::TooLarge;
  try {
    bytes.resize(static_cast<std::size_t>(expected) + 1);
  } catch (const std::bad_alloc&) {
    return CappedRead::NoMemory;
  }
  if (!ReadExactly(*file, bytes, static_cast<std::size_t>(expected))) {
    bytes.clear();
    return CappedRead::Unreadable;
  }
  bytes.resize(static_cast<std::size_t>(expected));
  return CappedRead::Read;
}

}  // namespace vx
