/*
 * Moves and releases a mapped view so that one object owns it at a time: a moved-from object is
 * left null and empty and unmaps nothing.
 */
#include "sys/mapped_file.h"

#include <utility>

namespace vx {

MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
  if (this != &other) {
    Reset();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

void MappedFile::Reset() {
  if (data_ != nullptr) Unmap(data_, size_);
  data_ = nullptr;
  size_ = 0;
}

}  // namespace vx
