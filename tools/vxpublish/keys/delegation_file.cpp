/*
 * Reads, checks and writes delegation files, and copies their lines into a list. Root and key
 * lines pass through the list parser by way of ReadListLines, which gives syntax only;
 * RootChainProblem and the check of the key line then test the signatures. LoadDelegation builds
 * on ParseDelegationFile and adds what depends on the run: the signing key, the scope and the
 * time. PutDelegation takes its result, or nullopt for a list that the root signs itself.
 */
#include "keys/delegation_file.h"

#include "sys/base64.h"
#include "sys/files.h"
#include "trust/ecdsa_verify.h"

namespace vx::publish {
namespace {

// The line feed is part of the constant, so comparing it checks the whole first line:
// "vxupdate-delegation 10" does not pass.
constexpr std::string_view kHeader = "vxupdate-delegation 1\n";
constexpr std::string_view kSignedBy = "signed-by ";

// The root and key lines read by the list's own parser, inside the smallest
// list that holds them: one set of rules for the lines wherever they stand.
std::optional<Manifest> ReadListLines(std::string_view lines, std::string& error) {
  // The values around `lines` only satisfy the parser and do not leave this file, as the callers
  // take just the root steps and the delegation. `lines` must end with a line feed, or its last
  // line would run into "signature".
  const std::string text = "vxupdate-manifest 2\nsequence 1\nexpires 2000-01-01T00:00:00Z\nscope x\n" +
                           std::string(lines) + "signature AA==\n";
  ManifestParse parsed = ParseManifest(text);
  if (!parsed.Ok()) {
    // The line numbers count from the first line after the four made up.
    error = parsed.Detail;
    return std::nullopt;
  }
  // File entries and rollout lines are valid in a list, so the parser accepts them and they have
  // to be refused here.
  if (!parsed.Value.Entries.empty() || parsed.Value.Rollout) {
    error = "only root and key lines belong here";
    return std::nullopt;
  }
  return std::move(parsed.Value);
}

std::string KeyText(const P256PublicKey& key) { return EncodeBase64(EncodeP256PublicKeyInfo(key)); }

}  // namespace

std::string RootChainProblem(const std::vector<ManifestRootStep>& steps, const P256PublicKey& last) {
  if (steps.empty()) return {};
  for (std::size_t i = 1; i < steps.size(); ++i) {
    if (VerifyEcdsaP256Sha256(steps[i - 1].Key, steps[i].Signature, RootSignedText(steps[i].Key)) !=
        SignatureCheck::Valid)
      return "root line " + std::to_string(i + 1) + " is not signed by the root of line " + std::to_string(i);
  }
  if (!(steps.back().Key == last)) return "the last root line does not name the root " + KeyText(last);
  return {};
}

std::optional<std::vector<ManifestRootStep>> ParseRootLines(std::string_view text, std::string& error) {
  auto lines = ReadListLines(text, error);
  if (!lines) return std::nullopt;
  // The test for no steps must come before the chain check, which takes the last element.
  if (lines->Delegation || lines->RootSteps.empty()) {
    error = "expected root lines only, as rotate-root prints them";
    return std::nullopt;
  }
  // Giving the last step's own key as the end makes that comparison hold by itself, so only the
  // links between the steps are tested.
  const std::string problem = RootChainProblem(lines->RootSteps, lines->RootSteps.back().Key);
  if (!problem.empty()) {
    error = problem;
    return std::nullopt;
  }
  return std::move(lines->RootSteps);
}

std::optional<Delegation> LoadDelegation(const std::string& path, const P256PublicKey& signing,
                                         const std::string& scope, FileTime nowUtc, FileTime listExpires,
                                         std::ostream& err) {
  constexpr std::size_t kMaxDelegationBytes = 64 * 1024;
  const auto text = ReadWholeFile(path);
  if (!text || text->size() > kMaxDelegationBytes) {
    err << "vxpublish: cannot read the delegation file " << path << "\n";
    return std::nullopt;
  }
  std::string error;
  auto delegation = ParseDelegationFile(*text, error);
  if (!delegation) {
    err << "vxpublish: " << path << ": " << error << "\n";
    return std::nullopt;
  }
  const ManifestDelegation& key = delegation->Key;
  // The file's signatures already hold at this point; this ties it to the key that will sign the
  // list.
  if (!(key.Key == signing)) {
    err << "vxpublish: " << path << " delegates another key than the one given with --key\n";
    return std::nullopt;
  }
  if (!scope.empty() && key.Scope != kAnyScope && key.Scope != scope) {
    err << "vxpublish: " << path << " is for scope \"" << key.Scope << "\", not \"" << scope << "\"\n";
    return std::nullopt;
  }
  if (key.Expires <= nowUtc) {
    err << "vxpublish: the delegation of generation " << key.Generation << " expired "
        << FormatManifestTime(key.Expires) << ": have the root sign a new one (vxpublish delegate)\n";
    return std::nullopt;
  }
  // Either reason is enough. With 10 days left it warns even for a list that expires in 7, and
  // with 30 days left it warns for a list that runs for 40. The subtraction is positive, as
  // expired delegations were turned away above.
  if (key.Expires < listExpires || key.Expires - nowUtc < kDelegationWarningDays * 86400 * kTicksPerSecond)
    err << "vxpublish: warning: the delegation of generation " << key.Generation << " expires "
        << FormatManifestTime(key.Expires) << "; desks refuse the list from then on\n";
  return delegation;
}

void PutDelegation(Manifest& list, const std::optional<Delegation>& delegation) {
  // Clearing comes first so that a list which already carries lines from an earlier delegation
  // does not keep them, also when there is no new one.
  list.RootSteps.clear();
  list.Delegation.reset();
  if (!delegation) return;
  list.RootSteps = delegation->RootSteps;
  list.Delegation = delegation->Key;
}

std::string FormatDelegationFile(const Delegation& delegation) {
  // The order matters: ParseDelegationFile expects the header, then signed-by, then the lines for
  // the list parser.
  std::string out = std::string(kHeader) + std::string(kSignedBy) + KeyText(delegation.SignedBy) + "\n";
  for (const ManifestRootStep& step : delegation.RootSteps) out += RootLine(step);
  return out + DelegationLine(delegation.Key);
}

std::optional<Delegation> ParseDelegationFile(std::string_view text, std::string& error) {
  if (text.substr(0, kHeader.size()) != kHeader) {
    error = "not a delegation file (its first line is not \"vxupdate-delegation 1\")";
    return std::nullopt;
  }
  text.remove_prefix(kHeader.size());
  const std::size_t end = text.find('\n');
  // A missing line feed is refused here because `end` is used below both as a length and as the
  // start of the rest.
  if (text.substr(0, kSignedBy.size()) != kSignedBy || end == std::string_view::npos) {
    error = "the second line is not \"signed-by KEY\"";
    return std::nullopt;
  }
  const auto signedBy = ParseP256PublicKeyBase64(text.substr(kSignedBy.size(), end - kSignedBy.size()));
  if (!signedBy.Ok()) {
    error = "the signed-by key is not a P-256 public key: " + signedBy.Detail();
    return std::nullopt;
  }
  // If signed-by is the last line, the rest is an empty view, which is valid for substr and holds
  // no key line.
  auto lines = ReadListLines(text.substr(end + 1), error);
  if (!lines) return std::nullopt;
  if (!lines->Delegation) {
    error = "no key line";
    return std::nullopt;
  }
  Delegation delegation{signedBy.Value(), std::move(lines->RootSteps), std::move(*lines->Delegation)};
  // Without root lines this passes at once, and the key line's signature below is the only link to
  // the signed-by root.
  if (std::string problem = RootChainProblem(delegation.RootSteps, delegation.SignedBy); !problem.empty()) {
    error = problem;
    return std::nullopt;
  }
  if (VerifyEcdsaP256Sha256(delegation.SignedBy, delegation.Key.Signature,
                            DelegationSignedText(delegation.Key)) != SignatureCheck::Valid) {
    error = "the key line is not signed by the signed-by root";
    return std::nullopt;
  }
  return delegation;
}

}  // namespace vx::publish
