#include "commands/renew_command.h"

#include <algorithm>

#include "keys/delegation_file.h"
#include "keys/key_files.h"
#include "platform/folder_path.h"
#include "publication/kept_publications.h"
#include "publication/publication_folder.h"
#include "sys/files.h"
#include "trust/ecdsa_verify.h"
#include "trust/manifest.h"
#include "trust/signed_list.h"

namespace vx::publish {
namespace {

// The current list, read and checked as its own publisher's; nullopt after a message.
std::optional<Manifest> CurrentList(const std::string& path, const P256PublicKey& publicKey,
                                    std::ostream& err) {
  const auto text = ReadWholeFile(path);
  if (!text) {
    err << "vxpublish: cannot read " << path << "; sign the folder first\n";
    return std::nullopt;
  }
  if (text->size() > kMaxManifestBytes || ManifestFormatOf(*text) != kSignedManifestVersion) {
    err << "vxpublish: " << path << " is not a signed list of format " << kSignedManifestVersion
        << "; sign the folder with vxpublish sign\n";
    return std::nullopt;
  }
  // Renewing is for a list whatever its age: it is verified, not judged.
  SignedListFacts verified = VerifySignedList(*text, &publicKey, [] { return std::optional<std::string>(); });
  if (!verified.SplitProblem.empty()) {
    err << "vxpublish: " << path << ": " << verified.SplitProblem << "\n";
    return std::nullopt;
  }
  if (verified.Signature != SignatureCheck::Valid) {
    err << "vxpublish: " << path
        << " was not signed with this key, or was changed since; renew signs only its own key's lists"
        << " (a delegated key needs --delegation FILE)\n";
    return std::nullopt;
  }
  ManifestParse& parsed = verified.Parsed;
  if (!parsed.Ok()) {
    err << "vxpublish: " << path << " cannot be read: " << parsed.Detail << "\n";
    return std::nullopt;
  }
  return std::move(parsed.Value);
}

// Every object the list names is in place with its size.
bool ObjectsInPlace(const std::string& folder, const Manifest& list, std::ostream& err) {
  const std::string objects = Join(folder, kObjectsFolder);
  std::size_t missing = 0;
  for (const ManifestEntry& entry : list.Entries) {
    const std::string object = Join(objects, DigestHex(entry.Digest));
    const auto facts = LookUpPath(object);
    if (facts && !facts->Folder && facts->Size == entry.Size) continue;
    err << "vxpublish: " << entry.Path << ": its object " << object
        << (facts ? " has another size than listed" : " is missing") << "\n";
    ++missing;
  }
  if (missing == 0) return true;
  err << "vxpublish: not renewed: " << missing << " listed objects are not in place; sign the folder again\n";
  return false;
}

}  // namespace

int RunRenew(const RenewRequest& request, FileTime nowUtc, std::ostream& out, std::ostream& err) {
  const auto key = LoadKey(request.KeyPath, err);
  if (!key) return 1;
  const std::string manifestPath = Join(request.Folder, request.ManifestName);
  // A delegated key's lists verify from the root that delegated it; the
  // root that renews on its own signs without a key line.
  std::optional<Delegation> delegation;
  if (!request.DelegationPath.empty()) {
    delegation = LoadDelegation(request.DelegationPath, key->Public(), "", nowUtc,
                                nowUtc + request.ExpiresDays * kTicksPerDay, err);
    if (!delegation) return 1;
  }
  const P256PublicKey publicKey = delegation ? delegation->SignedBy : key->Public();
  auto list = CurrentList(manifestPath, publicKey, err);
  if (!list || !ObjectsInPlace(request.Folder, *list, err)) return 1;
  if (delegation && delegation->Key.Scope != kAnyScope && delegation->Key.Scope != list->Scope) {
    err << "vxpublish: " << request.DelegationPath << " is for scope \"" << delegation->Key.Scope
        << "\", not \"" << list->Scope << "\"\n";
    return 1;
  }
  if (delegation) {
    PutDelegation(*list, delegation);
  } else {
    list->Delegation.reset();
  }

  // The current list verified, so nothing kept above it counts; the kept
  // ones are checked all the same, to name any that was planted.
  std::uint64_t previous = list->Sequence;
  const KeptLists kept = VerifiedKeptLists(request.Folder, {&publicKey, list->Scope, list->Sequence}, err);
  if (!kept.empty()) previous = std::max(previous, kept.rbegin()->first);
  const std::uint64_t next = DefaultSequence(nowUtc, previous);
  if (next >= kSequenceLimit || next <= previous) {
    err << "vxpublish: the sequence " << previous << " cannot grow below " << kSequenceLimitText
        << "; sign with a new key\n";
    return 1;
  }
  const std::uint64_t oldSequence = list->Sequence;
  list->Sequence = next;
  list->Expires = (nowUtc + request.ExpiresDays * kTicksPerDay) / kTicksPerSecond * kTicksPerSecond;

  // The renewed text must read back as the same list with only the two
  // numbers changed.
  const std::optional<std::string> text = SignChecked(*list, *key, err);
  if (!text) return 1;
  const auto keptPath = KeepAndPutInPlace(request.Folder, manifestPath, list->Sequence, *text, err);
  if (!keptPath) return 1;
  out << "renewed " << manifestPath << " (" << list->Entries.size() << " files, sequence " << oldSequence
      << " -> " << list->Sequence << ", expires " << FormatManifestTime(list->Expires) << ", scope "
      << list->Scope << "), kept as " << *keptPath << "\n";
  return 0;
}

int RunRenewCommandLine(const std::vector<std::string>& args, const CommandContext& context) {
  RenewRequest request;
  std::vector<std::string> positional;
  const std::vector<Option> options = {
      TextOption("--key", request.KeyPath),
      ExpiresDaysOption([&](int days) { request.ExpiresDays = days; }),
      ManifestNameOption(request.ManifestName),
      TextOption("--delegation", request.DelegationPath),
  };
  if (const std::string problem = ReadOptions(args, "renew", options, Collect(positional)); !problem.empty())
    return context.Usage(problem);
  if (positional.size() != 1) return context.Usage("renew takes one server folder");
  if (request.KeyPath.empty()) return context.Usage("renew needs --key KEYFILE");
  request.Folder = positional[0];
  return RunRenew(request, context.NowUtc, context.Out, context.Err);
}

}  // namespace vx::publish
