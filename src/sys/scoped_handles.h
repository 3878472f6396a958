#pragma once
// One RAII owner per OS handle kind. Included only by platform code
// (*_win.cpp, *_posix.cpp): it pulls in the system headers.
#include <utility>

#ifdef _WIN32
#include <windows.h>
#include <winsock2.h>
#else
#include <dirent.h>
#include <unistd.h>
#endif

namespace vx {

// Owns a handle value; Traits says what "none" is and how to release it.
template <typename Traits>
class ScopedHandle {
 public:
  using Value = typename Traits::Value;

  ScopedHandle() = default;
  explicit ScopedHandle(Value value) : value_(value) {}
  ~ScopedHandle() { Reset(); }
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;
  ScopedHandle(ScopedHandle&& other) noexcept : value_(other.Release()) {}
  ScopedHandle& operator=(ScopedHandle&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }

  Value Get() const { return value_; }
  bool Valid() const { return value_ != Traits::None(); }
  explicit operator bool() const { return Valid(); }

  Value Release() { return std::exchange(value_, Traits::None()); }
  void Reset(Value value = Traits::None()) {
    if (Valid()) Traits::Close(value_);
    value_ = value;
  }

 private:
  Value value_ = Traits::None();
};

#ifdef _WIN32

// Kernel handles whose "none" is null (processes, threads, mutexes).
struct KernelHandleTraits {
  using Value = HANDLE;
  static Value None() { return nullptr; }
  static void Close(Value v) { ::CloseHandle(v); }
};
// File handles, whose "none" is INVALID_HANDLE_VALUE.
struct FileHandleTraits {
  using Value = HANDLE;
  static Value None() { return INVALID_HANDLE_VALUE; }
  static void Close(Value v) { ::CloseHandle(v); }
};
// Directory searches (FindFirstFile), released with FindClose.
struct FindHandleTraits {
  using Value = HANDLE;
  static Value None() { return INVALID_HANDLE_VALUE; }
  static void Close(Value v) { ::FindClose(v); }
};
struct RegistryKeyTraits {
  using Value = HKEY;
  static Value None() { return nullptr; }
  static void Close(Value v) { ::RegCloseKey(v); }
};
struct ModuleTraits {
  using Value = HMODULE;
  static Value None() { return nullptr; }
  static void Close(Value v) { ::FreeLibrary(v); }
};
struct SocketTraits {
  using Value = SOCKET;
  static Value None() { return INVALID_SOCKET; }
  static void Close(Value v) { ::closesocket(v); }
};

using ScopedKernelHandle = ScopedHandle<KernelHandleTraits>;
using ScopedFileHandle = ScopedHandle<FileHandleTraits>;
using ScopedFindHandle = ScopedHandle<FindHandleTraits>;
using ScopedRegistryKey = ScopedHandle<RegistryKeyTraits>;
using ScopedModule = ScopedHandle<ModuleTraits>;
using ScopedSocket = ScopedHandle<SocketTraits>;

#else

struct FileDescriptorTraits {
  using Value = int;
  static Value None() { return -1; }
  static void Close(Value v) { ::close(v); }
};

// Directory listings (opendir), released with closedir.
struct DirectoryTraits {
  using Value = DIR*;
  static Value None() { return nullptr; }
  static void Close(Value v) { ::closedir(v); }
};

using ScopedFd = ScopedHandle<FileDescriptorTraits>;
using ScopedDir = ScopedHandle<DirectoryTraits>;
using ScopedSocket = ScopedHandle<FileDescriptorTraits>;

#endif

}  // namespace vx
