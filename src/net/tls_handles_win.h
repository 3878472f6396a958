#pragma once
// The handle kinds of TLS over Schannel, each owned through ScopedHandle:
// certificate stores, certificates, certificate chains, and the SSPI
// credential and security context of a connection.
#include "sys/scoped_handles_win.h"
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

namespace vx {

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

using ScopedCertStore = ScopedHandle<CertStoreTraits>;
using ScopedCertContext = ScopedHandle<CertContextTraits>;
using ScopedCertChain = ScopedHandle<CertChainTraits>;
using ScopedSspiCredential = ScopedHandle<SspiCredentialTraits>;
using ScopedSspiContext = ScopedHandle<SspiContextTraits>;

}  // namespace vx
