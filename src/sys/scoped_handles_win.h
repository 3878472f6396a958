#pragma once
// The Windows handle kinds of the OS layer, each owned through
// ScopedHandle: kernel objects, files, directory searches, registry keys,
// loaded modules and sockets. Including it brings <windows.h> and
// <winsock2.h> in, in the order they need.
#include <windows.h>
#include <winsock2.h>

#include "sys/scoped_handle.h"

namespace vx {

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

}  // namespace vx
