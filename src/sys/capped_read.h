#pragma once
// Reads a whole file into memory only when it fits under a cap. The size is
// looked up before any memory is taken, so a file over the cap costs one
// lookup and no allocation; a file whose length changes while it is read is
// reported unreadable rather than read in part. Paths as in sys/files.h.
#include <cstdint>
#include <string>
#include <vector>

namespace vx {

enum class CappedRead {
  Read,        // `bytes` holds the whole file
  Unreadable,  // missing, a folder, a read failed, or the length changed meanwhile
  TooLarge,    // more than `maxBytes`
  NoMemory,    // the buffer could not be had (a 32-bit process runs out of address space first)
};

CappedRead ReadFileWithin(const std::string& path, std::uint64_t maxBytes, std::vector<char>& bytes);

}  // namespace vx
