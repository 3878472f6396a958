#pragma once
// The CNG handle kinds of the hashes and signatures, each owned through
// ScopedHandle. bcrypt.dll is loaded at run time (Windows XP has none), so
// its handles are released through the loaded entry points
// (trust/bcrypt_api_win.h). The algorithm providers are opened once per
// process and never closed.
#include "sys/scoped_handle.h"
#include "trust/bcrypt_api_win.h"

namespace vx {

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

using ScopedBcryptHash = ScopedHandle<BcryptHashTraits>;
using ScopedBcryptKey = ScopedHandle<BcryptKeyTraits>;

}  // namespace vx
