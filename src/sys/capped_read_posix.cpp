/*
 * Opens the file once and takes both its size and its bytes through that descriptor, so the two
 * belong to one file. The buffer gets one byte more than the size found, ReadExactly fills it up
 * to end of file, and the extra byte is cut off afterwards. A failed read empties the buffer
 * again.
 */
#include "sys/capped_read.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <new>

#include "sys/scoped_handles_posix.h"
#include "sys/text_rules.h"

namespace vx {

namespace {

// Reads until end of file into `bytes`, which has room for one byte more
// than the expected size: filling that byte means the file grew.
bool ReadExactly(int fd, std::vector<char>& bytes, std::size_t expected) {
  std::size_t have = 0;
  for (;;) {
    const std::size_t room = bytes.size() - have;
    if (room == 0) return false;
    const ssize_t got = ::read(fd, bytes.data() + have, room > (1u << 24) ? (1u << 24) : room);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // With 10 expected the buffer holds 11: a file still 10 long ends here with `have` at 10, one
    // cut to 8 ends with 8 and fails.
    if (got == 0) return have == expected;
    have += static_cast<std::size_t>(got);
  }
}

}  // namespace

CappedRead ReadFileWithin(const std::string& path, std::uint64_t maxBytes, std::vector<char>& bytes) {
  bytes.clear();
  ScopedFd file(::open(ForwardSlashes(path).c_str(), O_RDONLY | O_CLOEXEC));
  if (!file) return CappedRead::Unreadable;
  struct stat st {};
  if (::fstat(file.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) return CappedRead::Unreadable;
  const auto expected = static_cast<std::uint64_t>(st.st_size);
  // Staying below SIZE_MAX keeps the `+ 1` for the extra byte from wrapping to 0.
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
