/*
 * Reads an existing file through a Win32 handle. Open hands out an object that owns the handle,
 * and Size and ReadSome use it until the object is destroyed. A failed call gives an empty result,
 * not an exception.
 */
#include "sys/read_only_file.h"

#include "sys/scoped_handles_win.h"

namespace vx {
namespace {

class WinReadOnlyFile final : public ReadOnlyFile {
 public:
  explicit WinReadOnlyFile(ScopedFileHandle file) : file_(std::move(file)) {}

  std::optional<std::uint64_t> Size() override {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file_.Get(), &size) || size.QuadPart < 0) return std::nullopt;
    return static_cast<std::uint64_t>(size.QuadPart);
  }

  std::optional<std::size_t> ReadSome(char* into, std::size_t room) override {
    // ReadFile counts in a DWORD, so a larger room is cut to MAXDWORD rather than wrapped.
    const DWORD ask = room > MAXDWORD ? MAXDWORD : static_cast<DWORD>(room);
    DWORD got = 0;
    // At the end of the file ReadFile succeeds with zero bytes: 0 there, nullopt for an error.
    if (!::ReadFile(file_.Get(), into, ask, &got, nullptr)) return std::nullopt;
    return static_cast<std::size_t>(got);
  }

 private:
  ScopedFileHandle file_;
};

}  // namespace

std::unique_ptr<ReadOnlyFile> ReadOnlyFile::Open(const std::string& path) {
  // Others may go on reading and writing it: a length that changes meanwhile
  // is the reader's to notice.
  ScopedFileHandle file(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN,
                                      nullptr));
  if (!file) return nullptr;
  return std::make_unique<WinReadOnlyFile>(std::move(file));
}

}  // namespace vx
