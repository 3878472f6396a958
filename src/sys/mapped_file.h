#pragma once
// A whole file mapped read-only into memory, within a cap. Mapping instead
// of reading spares a fresh buffer: the view is the system's own cached
// pages, so a large file costs neither zero-filled memory nor a copy
// (faulting in fresh memory page by page is what made reading slow). The
// size is looked up before anything is mapped, so a file over the cap
// costs one lookup. Paths as in sys/files.h.
//
// The view is fixed at the file's size when mapped. Windows refuses to cut
// a mapped file short while the view is open; another writer may still
// change its bytes, so a caller that must know them checks them (the patch
// path checks the rebuilt file's SHA-256). On POSIX a file cut short under
// the view faults on access: the host build maps only in tests and tools.
// Move-only; the view is released when the owner goes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "sys/capped_read.h"

namespace vx {

class MappedFile {
 public:
  MappedFile() = default;
  ~MappedFile() { Reset(); }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;

  const char* data() const { return data_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const char* begin() const { return data_; }
  const char* end() const { return data_ + size_; }

  // Maps the whole of `path` when it is at most `maxBytes`; an empty file
  // is Read with no view. On any other outcome `file` is left empty.
  friend CappedRead MapFileWithin(const std::string& path, std::uint64_t maxBytes, MappedFile& file);

 private:
  void Reset();
  static void Unmap(const char* data, std::size_t size);  // per platform

  const char* data_ = nullptr;  // the view; null when empty
  std::size_t size_ = 0;
};

CappedRead MapFileWithin(const std::string& path, std::uint64_t maxBytes, MappedFile& file);

}  // namespace vx
