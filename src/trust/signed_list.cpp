#include "trust/signed_list.h"

#include <string_view>

#include "trust/key_chain.h"

namespace vx {

SignedListFacts VerifySignedList(const std::string& text, const P256PublicKey* key,
                                 const DetachedSignature& detached) {
  SignedListFacts facts;
  std::optional<std::string> signature;
  std::string_view signedBytes = text;
  if (ManifestFormatOf(text) == kSignedManifestVersion) {
    if (auto split = SplitSignatureLine(text, facts.SplitProblem)) {
      signature = std::move(split->Signature);
      signedBytes = split->Signed;
    }
  } else {
    signature = detached();
  }
  facts.SignatureFound = signature.has_value();
  if (!signature || !key) return facts;
  // A signed list names the key that signed it in its own lines, so it is
  // read before its signature is checked; the parser takes hostile input.
  // A list that does not parse is checked against the root itself, as
  // before, so a publisher's broken list still reads as signed but broken.
  const P256PublicKey* signer = key;
  KeyChain chain;
  chain.Root = *key;
  if (ManifestFormatOf(text) == kSignedManifestVersion) {
    facts.Parsed = ParseManifest(text);
    if (facts.Parsed.Ok()) {
      chain = FollowKeyChain(*key, facts.Parsed.Value);
      if (chain.Check != SignatureCheck::Valid) {
        facts.Signature = chain.Check;
        facts.KeyProblem = std::move(chain.Problem);
        facts.Parsed = ManifestParse{};
        return facts;
      }
      signer = &chain.Signer;
    }
  }
  facts.Signature = VerifyEcdsaP256Sha256(*signer, *signature, signedBytes);
  if (facts.Signature != SignatureCheck::Valid) {
    facts.Parsed = ManifestParse{};
    return facts;
  }
  if (ManifestFormatOf(text) != kSignedManifestVersion) facts.Parsed = ParseManifest(text);
  facts.Root = chain.Root;
  return facts;
}

ManifestVerdict JudgeSignedList(const SignedListFacts& facts, const DeskScope& scope, FileTime nowUtc,
                                std::optional<std::uint64_t> highestAccepted) {
  return JudgeManifest(facts.Signature, facts.Parsed, scope, nowUtc, highestAccepted);
}

ManifestVerdict JudgeSignedList(const SignedListFacts& facts, const DeskScope& scope, FileTime nowUtc,
                                const StoredSequence& accepted) {
  return JudgeManifest(facts.Signature, facts.Parsed, scope, nowUtc, accepted);
}

ManifestVerdict JudgeSignedList(const SignedListFacts& facts, const DeskScope& scope, FileTime nowUtc,
                                const StoredSequence& accepted, const StoredKeys& keys,
                                std::uint64_t highestGeneration) {
  return JudgeManifest(facts.Signature, facts.Parsed, scope, nowUtc, accepted, keys, highestGeneration);
}

}  // namespace vx
