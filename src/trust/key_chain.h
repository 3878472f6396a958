#pragma once
// Keys with roles inside the one signed list. A desk trusts one root key
// (its settings' PUBLICKEY, or the root a rotation handed it). A list may
// carry the root's rotations ("root" lines, each signed by the root before
// it) and one delegation ("key" line, signed by the root in force): the list
// itself is then signed by the delegated key, else by the root.
//
// FollowKeyChain finds the key a list must be signed with. The desk's root
// may already be a step of the chain (it followed it on an earlier run, or
// the same list is read again): the steps after the last one naming it are
// walked; a root no step names walks the chain from its first step. Any
// step or delegation its predecessor did not sign refuses the list: there
// is no second way round a broken chain. Pure, apart from the signature
// checks.
#include <string>

#include "trust/ecdsa_verify.h"
#include "trust/manifest.h"
#include "trust/p256_der.h"

namespace vx {

struct KeyChain {
  SignatureCheck Check = SignatureCheck::Valid;  // of the first line that failed
  std::string Problem;                           // that line, in words; empty when Valid
  P256PublicKey Root;                            // the root in force after the list's root lines
  P256PublicKey Signer;                          // the delegated key, or Root
};

KeyChain FollowKeyChain(const P256PublicKey& trustedRoot, const Manifest& list);

}  // namespace vx
