#pragma once
// One RAII owner per OS handle kind. Included only by platform code
// (*_win.cpp, *_posix.cpp): it pulls in the system headers.
#include <utility>

#ifdef _WIN32
#include <windows.h>
#include <winsock2.h>
// After <windows.h>: these rely on its types.
#ifndef SECURITY_WIN32
#define SECURITY_WIN32  // the user-mode SSPI declarations
#endif
#include <sspi.h>
#include <wincrypt.h>

// SSPI credential and context handles are two-word structures; ScopedHandle
// compares them with its "none" value.
inline bool operator==(const SecHandle& a, const SecHandle& b) {
  return a.dwLower == b.dwLower && a.dwUpper == b.dwUpper;
}
#include <bcrypt.h>
#else
#include <dirent.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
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

struct CertStoreTraits {
  using Value = HCERTSTORE;
  static Value None() { return nullptr; }
  static void Close(Value v) { ::CertCloseStore(v, 0); }
};
struct CertContextTraits {
  using Value = PCCERT_CONTEXT;
  static Value None() { return nullptr; }
  static void Close(Value v) { ::CertFreeCertificateContext(v); }
};
struct CertChainTraits {
  using Value = PCCERT_CHAIN_CONTEXT;
  static Value None() { return nullptr; }
  static void Close(Value v) { ::CertFreeCertificateChain(v); }
};
// SSPI handles: both words all ones is "none" (never a handle a package gives).
struct SspiCredentialTraits {
  using Value = CredHandle;
  static Value None() { return {~ULONG_PTR{0}, ~ULONG_PTR{0}}; }
  static void Close(Value v) { ::FreeCredentialsHandle(&v); }
};
struct SspiContextTraits {
  using Value = CtxtHandle;
  static Value None() { return {~ULONG_PTR{0}, ~ULONG_PTR{0}}; }
  static void Close(Value v) { ::DeleteSecurityContext(&v); }
};
// bcrypt.dll is loaded at run time (Windows XP has none), so its handles are
// released through the loaded entry points (trust/bcrypt_api_win.cpp). The
// algorithm providers are opened once per process and never closed.
void DestroyBcryptHash(BCRYPT_HASH_HANDLE hash);
void DestroyBcryptKey(BCRYPT_KEY_HANDLE key);
struct BcryptHashTraits {
  using Value = BCRYPT_HASH_HANDLE;
  static Value None() { return nullptr; }
  static void Close(Value v) { DestroyBcryptHash(v); }
};
struct BcryptKeyTraits {
  using Value = BCRYPT_KEY_HANDLE;
  static Value None() { return nullptr; }
  static void Close(Value v) { DestroyBcryptKey(v); }
};

using ScopedKernelHandle = ScopedHandle<KernelHandleTraits>;
using ScopedFileHandle = ScopedHandle<FileHandleTraits>;
using ScopedFindHandle = ScopedHandle<FindHandleTraits>;
using ScopedRegistryKey = ScopedHandle<RegistryKeyTraits>;
using ScopedModule = ScopedHandle<ModuleTraits>;
using ScopedSocket = ScopedHandle<SocketTraits>;
using ScopedCertStore = ScopedHandle<CertStoreTraits>;
using ScopedCertContext = ScopedHandle<CertContextTraits>;
using ScopedCertChain = ScopedHandle<CertChainTraits>;
using ScopedSspiCredential = ScopedHandle<SspiCredentialTraits>;
using ScopedSspiContext = ScopedHandle<SspiContextTraits>;
using ScopedBcryptHash = ScopedHandle<BcryptHashTraits>;
using ScopedBcryptKey = ScopedHandle<BcryptKeyTraits>;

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
// OpenSSL objects of the host build's crypto operations.
struct EvpMdContextTraits {
  using Value = EVP_MD_CTX*;
  static Value None() { return nullptr; }
  static void Close(Value v) { ::EVP_MD_CTX_free(v); }
};
struct EvpKeyTraits {
  using Value = EVP_PKEY*;
  static Value None() { return nullptr; }
  static void Close(Value v) { ::EVP_PKEY_free(v); }
};
struct EvpKeyContextTraits {
  using Value = EVP_PKEY_CTX*;
  static Value None() { return nullptr; }
  static void Close(Value v) { ::EVP_PKEY_CTX_free(v); }
};
struct BioTraits {
  using Value = BIO*;
  static Value None() { return nullptr; }
  static void Close(Value v) { ::BIO_free(v); }
};
struct BigNumTraits {
  using Value = BIGNUM*;
  static Value None() { return nullptr; }
  static void Close(Value v) { ::BN_free(v); }
};

using ScopedFd = ScopedHandle<FileDescriptorTraits>;
using ScopedDir = ScopedHandle<DirectoryTraits>;
using ScopedSocket = ScopedHandle<FileDescriptorTraits>;
using ScopedEvpMdContext = ScopedHandle<EvpMdContextTraits>;
using ScopedEvpKey = ScopedHandle<EvpKeyTraits>;
using ScopedEvpKeyContext = ScopedHandle<EvpKeyContextTraits>;
using ScopedDirectoryStream = ScopedDir;
using ScopedBio = ScopedHandle<BioTraits>;
using ScopedBigNum = ScopedHandle<BigNumTraits>;

#endif

}  // namespace vx
