// libFuzzer target: the manifest parser and the signature line's split, fed
// whatever a server could send. Beyond "no crash, no over-read": whatever
// the parser accepts, the writer (and in format 2 the signature line) writes
// back into the same manifest, and every entry is found under its path; a
// format-2 list it accepts splits into the same signature, every listed
// patch is found under its base, and a staged release's share and stable
// set are well formed; a delegation's fields and the root's signed texts
// are of the one fixed form the root signs.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "trust/manifest.h"
#include "trust/manifest_acceptance.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const vx::ManifestParse parsed = vx::ParseManifest(text);
  vx::JudgeManifest(vx::SignatureCheck::Valid, parsed, vx::DeskScope{"sales", false}, 0, 1);
  std::string problem;
  const auto split = vx::SplitSignatureLine(text, problem);
  if (!split && problem.empty()) __builtin_trap();
  if (!parsed.Ok()) {
    if (parsed.Detail.empty() || !parsed.Value.Entries.empty() || !parsed.Signature.empty()) __builtin_trap();
    return 0;
  }
  const bool oneFile = parsed.Value.Format == vx::kSignedManifestVersion;
  if (oneFile && (!split || split->Signature != parsed.Signature)) __builtin_trap();
  const std::string written =
      vx::WriteManifest(parsed.Value) + (oneFile ? vx::SignatureLine(parsed.Signature) : std::string());
  const vx::ManifestParse again = vx::ParseManifest(written);
  if (!again.Ok() || !(again.Value == parsed.Value) || again.Signature != parsed.Signature) __builtin_trap();
  for (const auto& entry : parsed.Value.Entries) {
    if (parsed.Value.Find(entry.Path) != &entry) __builtin_trap();
    // A desk finds a patch by its base alone: one per base, never the file's own bytes.
    for (const auto& patch : entry.Patches) {
      if (entry.PatchFrom(patch.Base) != &patch || patch.Base == entry.Digest || patch.PatchSize <= 0)
        __builtin_trap();
    }
    if (!oneFile && !entry.Patches.empty()) __builtin_trap();
  }
  // A staged release: a share a desk can compare its bucket with, a salt of
  // the fixed length, and stable lines only beside a rollout line.
  const auto& rollout = parsed.Value.Rollout;
  if (!rollout && !parsed.Value.StableEntries.empty()) __builtin_trap();
  if (rollout &&
      (rollout->Percent < 0 || rollout->Percent > 100 || rollout->Salt.size() != vx::kRolloutSaltLength))
    __builtin_trap();
  if (const auto& key = parsed.Value.Delegation) {
    if (!oneFile || key->Generation == 0 || key->Generation > vx::kMaxKeyGeneration ||
        key->Signature.empty() ||
        (key->Scope != vx::kAnyScope && vx::ManifestScopeName(key->Scope) != key->Scope))
      __builtin_trap();
    const std::string signedText = vx::DelegationSignedText(*key);
    if (signedText.rfind("vxupdate-key ", 0) != 0 || signedText.find('\n') != signedText.size() - 1)
      __builtin_trap();
  }
  for (const auto& step : parsed.Value.RootSteps) {
    if (!oneFile || step.Signature.empty()) __builtin_trap();
    const std::string signedText = vx::RootSignedText(step.Key);
    if (signedText.rfind("vxupdate-root ", 0) != 0 || signedText.find('\n') != signedText.size() - 1)
      __builtin_trap();
  }
  return 0;
}
