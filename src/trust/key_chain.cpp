/*
 * Walks the list's root lines from the trusted root, checking each against the root before it,
 * then checks the delegation against the last one. `Root` moves forward only after a valid check;
 * the first failure returns at once.
 */
#include "trust/key_chain.h"

#include <cstddef>

namespace vx {

KeyChain FollowKeyChain(const P256PublicKey& trustedRoot, const Manifest& list) {
  KeyChain chain;
  chain.Root = trustedRoot;
  const auto& steps = list.RootSteps;
  std::size_t first = 0;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    // The last match wins: with steps A, B, C and B trusted, `first` becomes 2 and only C is
    // checked. Without a match it stays 0.
    if (steps[i].Key == trustedRoot) first = i + 1;
  }
  for (std::size_t i = first; i < steps.size(); ++i) {
    const SignatureCheck check =
        VerifyEcdsaP256Sha256(chain.Root, steps[i].Signature, RootSignedText(steps[i].Key));
    if (check != SignatureCheck::Valid) {
      chain.Check = check;
      chain.Problem = "root line " + std::to_string(i + 1) + " of " + std::to_string(steps.size()) +
                      " is not signed by the root before it (" + to_string(check) + ")";
      return chain;
    }
    chain.Root = steps[i].Key;
  }
  chain.Signer = chain.Root;
  if (list.Delegation) {
    const SignatureCheck check =
        VerifyEcdsaP256Sha256(chain.Root, list.Delegation->Signature, DelegationSignedText(*list.Delegation));
    if (check != SignatureCheck::Valid) {
      chain.Check = check;
      chain.Problem = "the key line (generation " + std::to_string(list.Delegation->Generation) +
                      ") is not signed by the root in force (" + to_string(check) + ")";
      return chain;
    }
    chain.Signer = list.Delegation->Key;
  }
  return chain;
}

}  // namespace vx
