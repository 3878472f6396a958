#pragma once
// A file opened for reading from its start: the two steps the capped read
// (sys/capped_read.h) needs from each system, its length and its next bytes.
// Open fails for a missing file and for a folder; the handle is closed when
// the object goes. Paths as in sys/files.h.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace vx {

class ReadOnlyFile {
 public:
  virtual ~ReadOnlyFile() = default;

  // Nullptr when the file cannot be opened.
  static std::unique_ptr<ReadOnlyFile> Open(const std::string& path);

  // The length now; nullopt when it cannot be looked up or the file is not
  // a regular one.
  virtual std::optional<std::uint64_t> Size() = 0;

  // Up to `room` bytes into `into`: 0 at the end of the file, nullopt when
  // the read failed.
  virtual std::optional<std::size_t> ReadSome(char* into, std::size_t room) = 0;
};

}  // namespace vx
