/*
 * Maps a regular file with mmap once its size has passed the cap, and releases it with munmap. The
 * caller's object is emptied first and filled only after the mapping succeeds, so a failure leaves
 * it empty.
 */
#include "sys/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>

#include "sys/scoped_handles_posix.h"
#include "sys/text_rules.h"

namespace vx {

void MappedFile::Unmap(const char* data, std::size_t size) { ::munmap(const_cast<char*>(data), size); }

CappedRead MapFileWithin(const std::string& path, std::uint64_t maxBytes, MappedFile& file) {
  file = MappedFile();
  ScopedFd fd(::open(ForwardSlashes(path).c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return CappedRead::Unreadable;
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) return CappedRead::Unreadable;
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size > maxBytes || size >= SIZE_MAX) return CappedRead::TooLarge;
  // mmap refuses a length of zero, so an empty file succeeds without a view.
  if (size == 0) return CappedRead::Read;
  // Populated at once: one pass in the kernel instead of a fault per page.
  void* view =
      ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd.Get(), 0);
  if (view == MAP_FAILED) return errno == ENOMEM ? CappedRead::NoMemory : CappedRead::Unreadable;
  // The mapping stays valid after the descriptor is closed.
  file.data_ = static_cast<const char*>(view);
  file.size_ = static_cast<std::size_t>(size);
  return CappedRead::Read;
}

}  // namespace vx
