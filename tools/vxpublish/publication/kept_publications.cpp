/*
 * Reads publication lists through a folder handle and lets through only those that pass the
 * signature, scope and sequence checks. VerifiedKeptLists walks the files in publications/ and
 * hands each to VerifiedList, which reads the text with ReadListText and has Refusal judge it. A
 * failure travels back as an empty optional plus a reason. For kept files that reason becomes a
 * warning and the walk goes on, so one bad file does not hide the others.
 */
#include "publication/kept_publications.h"

#include <algorithm>
#include <vector>

#include "publication/publication_folder.h"
#include "trust/server_layout.h"
#include "trust/signed_list.h"

namespace vx::publish {
namespace {

// Why `text` is no list of this key's for `scope`, or "" with `list` set.
std::string Refusal(const std::string& text, const P256PublicKey& key,
                    const std::optional<std::string>& scope, Manifest& list) {
  // Kept lists carry their signature inside (format 2): a list without one
  // is unsigned, whatever file may lie beside it.
  const SignedListFacts facts = VerifySignedList(text, &key, [] { return std::optional<std::string>(); });
  // The signature is settled before anything else, because scope, expiry and sequence below are
  // read from the list's own text and mean nothing until the key vouches for them.
  if (!facts.SignatureFound)
    return facts.SplitProblem.empty() ? "unsigned" : "unsigned (" + facts.SplitProblem + ")";
  if (facts.Signature != SignatureCheck::Valid)
    return "not signed with this key, or changed since (" + to_string(facts.Signature) + ")";
  const std::string& own = facts.Parsed.Value.Scope;
  // Without a given scope the list is measured against its own, so the scope comparison cannot
  // refuse it.
  const DeskScope folder{scope.value_or(own), false};
  // Judged as of its own expiry (or its delegation's, when sooner): a kept
  // publication has served its time, which makes it no less the publisher's.
  const auto& delegation = facts.Parsed.Value.Delegation;
  // The earlier of the two expiries is used because at the later one the other would already have
  // passed: a list good until day 30 under a delegation good until day 20 is judged as of day 20.
  const FileTime asOf =
      delegation ? std::min(facts.Parsed.Value.Expires, delegation->Expires) : facts.Parsed.Value.Expires;
  const ManifestVerdict verdict = JudgeSignedList(facts, folder, asOf, std::nullopt);
  switch (verdict) {
    case ManifestVerdict::Accepted:
      break;
    case ManifestVerdict::UnknownFormat:
    case ManifestVerdict::Malformed:
      return "cannot be read: " + facts.Parsed.Detail;
    case ManifestVerdict::OtherScope:
      return "of another scope (\"" + own + "\", this folder's \"" + folder.Name + "\")";
    default:
      return to_string(verdict);
  }
  if (facts.Parsed.Value.Sequence >= kSequenceLimit)
    return "sequence " + std::to_string(facts.Parsed.Value.Sequence) + " is not below " + kSequenceLimitText;
  // `list` is filled only here, after the last check, so a refusal leaves the caller's object as
  // it was.
  list = facts.Parsed.Value;
  return {};
}

}  // namespace

std::optional<std::string> ReadListText(const FolderHandle& folder, const std::string& relative,
                                        std::string& reason) {
  std::string bytes;
  std::string error;
  switch (ReadHeldFile(folder, relative, kMaxManifestBytes, bytes, error)) {
    case HeldRead::Read:
      return bytes;
    case HeldRead::TooLarge:
      reason = "larger than a list may be";
      return std::nullopt;
    case HeldRead::Missing:
      reason = "missing";
      return std::nullopt;
    case HeldRead::Refused:
      break;
  }
  reason = "cannot be read: " + error;
  return std::nullopt;
}

std::optional<Manifest> VerifiedList(const FolderHandle& folder, const std::string& relative,
                                     const P256PublicKey& key, const std::optional<std::string>& scope,
                                     std::string& reason) {
  const auto text = ReadListText(folder, relative, reason);
  if (!text) return std::nullopt;
  Manifest list;
  reason = Refusal(*text, key, scope, list);
  // An empty reason is the sign of success, so each refusal must return some text.
  if (!reason.empty()) return std::nullopt;
  return list;
}

KeptLists VerifiedKeptLists(const FolderHandle& folder, const KeptCheck& check, std::ostream& err) {
  KeptLists verified;
  for (const auto& [sequence, name] : KeptPublicationFiles(folder)) {
    const std::string relative = std::string(kPublicationsFolder) + "/" + name;
    const std::string path = folder.Path() + "/" + relative;
    std::string reason = "no key to verify it with";
    std::optional<Manifest> list;
    // With no key the list stays empty and the reason set above goes into the warning.
    if (check.Key) list = VerifiedList(folder, relative, *check.Key, check.Scope, reason);
    if (list && list->Sequence != sequence) {
      reason = "its name says sequence " + std::to_string(sequence) + ", the list inside " +
               std::to_string(list->Sequence);
      list.reset();
    } else if (list && check.Current && sequence > *check.Current) {
      reason = "sequence " + std::to_string(sequence) + " is above the current list's " +
               std::to_string(*check.Current);
      list.reset();
    }
    if (!list) {
      err << "vxpublish: warning: kept publication " << path << " ignored: " << reason << "\n";
      continue;
    }
    verified.emplace(sequence, KeptPublication{path, name, std::move(*list)});
  }
  return verified;
}

}  // namespace vx::publish
