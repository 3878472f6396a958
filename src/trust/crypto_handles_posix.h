/*
 * Each traits struct gives ScopedHandle a pointer type, the value that means "nothing owned" and
 * the matching OpenSSL free function.
 */
#pragma once
// The OpenSSL objects of the host build's hashes and signatures (and of the
// publishing tool's keys), each owned through ScopedHandle.
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>

#include "sys/scoped_handle.h"

namespace vx {

struct EvpMdContextTraits {
  using Value = EVP_MD_CTX*;
  // OpenSSL's creating calls return null on failure, so a failed creation already equals the empty
  // value.
  static Value None() { return nullptr; }
  static void Close(Value v) { ::EVP_MD_CTX_free(v); }
};
struct EvpKeyTraits {
  using Value = EVP_PKEY*;
  static Value None() { return nullptr; }
  // Keys are reference counted: this gives up one reference, and the key goes with the last.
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
  // Frees a single BIO, not the others of a chain it may belong to.
  static void Close(Value v) { ::BIO_free(v); }
};
struct BigNumTraits {
  using Value = BIGNUM*;
  static Value None() { return nullptr; }
  static void Close(Value v) { ::BN_free(v); }
};

using ScopedEvpMdContext = ScopedHandle<EvpMdContextTraits>;
using ScopedEvpKey = ScopedHandle<EvpKeyTraits>;
using ScopedEvpKeyContext = ScopedHandle<EvpKeyContextTraits>;
using ScopedBio = ScopedHandle<BioTraits>;
using ScopedBigNum = ScopedHandle<BigNumTraits>;

}  // namespace vx
