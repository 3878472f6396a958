/*
 * Reads a file through a POSIX descriptor. Open hands the descriptor over to the object it
 * returns, and Size and ReadSome share it; each read carries on where the previous one ended.
 */
#include "sys/read_only_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "sys/scoped_handles_posix.h"
#include "sys/text_rules.h"

namespace vx {
namespace {

class PosixReadOnlyFile final : public ReadOnlyFile {
 public:
  explicit PosixReadOnlyFile(ScopedFd file) : file_(std::move(file)) {}

  std::optional<std::uint64_t> Size() override {
    struct stat st {};
    if (::fstat(file_.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
  }

  std::optional<std::size_t> ReadSome(char* into, std::size_t room) override {
    // A signal can interrupt the read before any byte arrives. That is no failure of the file, so
    // EINTR alone is retried.
    for (;;) {
      const ssize_t got = ::read(file_.Get(), into, room);
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno != EINTR) return std::nullopt;
    }
  }

 private:
  ScopedFd file_;
};

}  // namespace

std::unique_ptr<ReadOnlyFile> ReadOnlyFile::Open(const std::string& path) {
  ScopedFd file(::open(ForwardSlashes(path).c_str(), O_RDONLY | O_CLOEXEC));
  if (!file) return nullptr;
  return std::make_unique<PosixReadOnlyFile>(std::move(file));
}

}  // namespace vx
