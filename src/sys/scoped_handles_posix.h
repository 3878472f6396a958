#pragma once
// The POSIX handle kinds of the OS layer, each owned through ScopedHandle:
// file descriptors (also sockets) and directory listings.
#include <dirent.h>
#include <unistd.h>

#include "sys/scoped_handle.h"

namespace vx {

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
using ScopedDirectoryStream = ScopedDir;

}  // namespace vx
