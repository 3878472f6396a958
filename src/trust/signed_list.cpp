#include "trust/signed_list.h"

#include <string_view>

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
  if (signature && key) facts.Signature = VerifyEcdsaP256Sha256(*key, *signature, signedBytes);
  if (facts.Signature == SignatureCheck::Valid) facts.Parsed = ParseManifest(text);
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

}  // namespace vx
