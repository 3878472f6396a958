/*
 * Signs a folder's current list again with a higher sequence and a new expiry, its file entries
 * unchanged. RunRenew verifies the current list, checks that the objects it names are there,
 * matches it with the publisher's record and picks a sequence above those it knows of. Only when
 * the new text is signed and checked does it write: first the list into the folder, then the
 * record. The folder is opened once, and that one handle serves the reading, the checks and the
 * writing.
 */
#include "commands/renew_command.h"

#include <algorithm>

#include "keys/delegation_file.h"
#include "keys/key_files.h"
#include "platform/folder_handle.h"
#include "platform/folder_path.h"
#include "publication/kept_publications.h"
#include "publication/publication_folder.h"
#include "publication/publisher_record.h"
#include "publication/record_start.h"
#include "sys/files.h"
#include "trust/ecdsa_verify.h"
#include "trust/manifest.h"
#include "trust/signed_list.h"

namespace vx::publish {
namespace {

// The current list, read and checked as its own publisher's; nullopt after a message.
std::optional<Manifest> CurrentList(const FolderHandle& folder, const std::string& name,
                                    const P256PublicKey& publicKey, std::optional<std::string>& text,
                                    std::ostream& err) {
  // For messages only; the list is read through the folder's handle. The text goes back through
  // `text`, because RunRenew needs it again to compare the list with the record.
  const std::string path = folder.Path() + "/" + name;
  std::string reason;
  text = ReadListText(folder, name, reason);
  if (!text) {
    err << "vxpublish: " << path << " " << reason << "; sign the folder first\n";
    return std::nullopt;
  }
  // Size and format are tested before the signature, so a list of another format is reported as
  // such and not as one signed with a wrong key.
  if (text->size() > kMaxManifestBytes || ManifestFormatOf(*text) != kSignedManifestVersion) {
    err << "vxpublish: " << path << " is not a signed list of format " << kSignedManifestVersion
        << "; sign the folder with vxpublish sign\n";
    return std::nullopt;
  }
  // Renewing is for a list whatever its age: it is verified, not judged.
  SignedListFacts verified = VerifySignedList(*text, &publicKey, [] { return std::optional<std::string>(); });
  // The faults are judged in order: how the text splits, then the signature, then the content.
  // What the parser says about the content is reported only for a list this key signed.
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
bool ObjectsInPlace(const FolderHandle& folder, const Manifest& list, std::ostream& err) {
  // Looks at each object's presence, kind and size; the content is not read or hashed here. A list
  // without entries passes.
  std::string error;
  std::optional<FolderHandle> objects;
  // With no objects folder `objects` stays empty and each entry is reported as missing; a folder
  // that is there but cannot be opened ends the check at once.
  if (folder.Look(kObjectsFolder)) {
    objects = folder.Folder(kObjectsFolder, false, error);
    if (!objects) {
      err << "vxpublish: " << error << "\n";
      return false;
    }
  }
  // Counted rather than stopping at the first, so one run names all the objects that have to be
  // put right.
  std::size_t missing = 0;
  for (const ManifestEntry& entry : list.Entries) {
    const std::string object = folder.Path() + "/" + kObjectsFolder + "/" + DigestHex(entry.Digest);
    const auto facts = objects ? objects->Look(DigestHex(entry.Digest)) : std::nullopt;
    if (facts && facts->Kind == EntryKind::File && facts->Size == entry.Size) continue;
    err << "vxpublish: " << entry.Path << ": its object " << object
        << (facts ? " has another size than listed" : " is missing") << "\n";
    ++missing;
  }
  if (missing == 0) return true;
  err << "vxpublish: not renewed: " << missing << " listed objects are not in place; sign the folder again\n";
  return false;
}

}  // namespace

// Returns 0 when both the list and the record are written, else 1 after a message.
int RunRenew(const RenewRequest& request, FileTime nowUtc, std::ostream& out, std::ostream& err) {
  const auto key = LoadKey(request.KeyPath, err);
  if (!key) return 1;
  std::string error;
  const auto folder = FolderHandle::OpenTop(request.Folder, error);
  if (!folder) {
    err << "vxpublish: " << error << "\n";
    return 1;
  }
  const std::string manifestPath = Join(request.Folder, request.ManifestName);
  // A delegated key's lists verify from the root that delegated it; the
  // root that renews on its own signs without a key line.
  std::optional<Delegation> delegation;
  if (!request.DelegationPath.empty()) {
    // The delegation is loaded against the time now and the time the renewed list will end, since
    // the new list must not depend on a delegation that runs out before it.
    delegation = LoadDelegation(request.DelegationPath, key->Public(), "", nowUtc,
                                nowUtc + request.ExpiresDays * kTicksPerDay, err);
    if (!delegation) return 1;
  }
  const P256PublicKey publicKey = delegation ? delegation->SignedBy : key->Public();
  std::optional<std::string> currentText;
  auto list = CurrentList(*folder, request.ManifestName, publicKey, currentText, err);
  // The list is tested first, because ObjectsInPlace reads through it.
  if (!list || !ObjectsInPlace(*folder, *list, err)) return 1;
  // Can be tested only now, as the scope comes from the list just read; a delegation for kAnyScope
  // fits whatever the list says.
  if (delegation && delegation->Key.Scope != kAnyScope && delegation->Key.Scope != list->Scope) {
    err << "vxpublish: " << request.DelegationPath << " is for scope \"" << delegation->Key.Scope
        << "\", not \"" << list->Scope << "\"\n";
    return 1;
  }
  // The list renewed must be the one the publisher's record last wrote.
  const std::string recordPath =
      request.StatePath.empty() ? DefaultRecordPath(request.KeyPath) : request.StatePath;
  const auto record = ReadRecord(recordPath, error);
  if (!record) {
    err << "vxpublish: " << error << "; nothing was renewed\n";
    return 1;
  }
  const CurrentListFacts facts{folder->Path() + "/" + request.ManifestName, currentText, list};
  const auto start = StartFromRecord({&*record, recordPath}, list->Scope, facts, request.Adopt, err);
  if (!start) return 1;
  if (delegation) {
    PutDelegation(*list, delegation);
  } else {
    // Without --delegation the key signs in its own name, so a delegation that the list carries
    // from an earlier signing is dropped.
    list->Delegation.reset();
  }

  // The current list verified, so nothing kept above it counts; the kept
  // ones are checked all the same, to name any that was planted.
  std::uint64_t previous = std::max(list->Sequence, start->Sequence);
  const KeptLists kept = VerifiedKeptLists(*folder, {&publicKey, list->Scope, list->Sequence}, err);
  // The empty test guards rbegin(), which has no element to give when no kept list was verified.
  // `previous` ends as the highest of the list's, the record's and the kept sequences.
  if (!kept.empty()) previous = std::max(previous, kept.rbegin()->first);
  const std::uint64_t next = DefaultSequence(nowUtc, previous);
  // The new sequence must be strictly above the previous and below the limit: after 500, another
  // 500 is refused and 501 passes. An equal or lower one would not mark the list as newer.
  if (next >= kSequenceLimit || next <= previous) {
    err << "vxpublish: the sequence " << previous << " cannot grow below " << kSequenceLimitText
        << "; sign with a new key\n";
    return 1;
  }
  // Saved for the summary line, since the next line overwrites it.
  const std::uint64_t oldSequence = list->Sequence;
  list->Sequence = next;
  // Dividing and multiplying again drops the part of a second, which the list's written time has
  // no place for; otherwise the text would not read back as the same list. With T ticks to a
  // second, 7T + 3 becomes 7T. Rounding down also keeps the expiry from passing the end that the
  // delegation was checked against.
  list->Expires = (nowUtc + request.ExpiresDays * kTicksPerDay) / kTicksPerSecond * kTicksPerSecond;

  // The renewed text must read back as the same list with only the two
  // numbers changed.
  const std::optional<std::string> text = SignChecked(*list, *key, err);
  if (!text) return 1;
  // The moment before the writes: a test swaps folders here.
  PauseForTest("renew-signed");
  // From here on the folder is changed. The result is the path of the kept copy, which the summary
  // names.
  const auto keptPath = KeepAndPutInPlace(*folder, request.ManifestName, list->Sequence, *text, err);
  if (!keptPath) return 1;
  // Starts from the scope's existing record, so what is not set here carries over. The digest ties
  // the record to this exact text, which the next run compares with the list it finds.
  ScopeRecord renewed = *start;
  renewed.Sequence = list->Sequence;
  renewed.ListDigest = ListDigestOf(*text);
  PublisherRecord updated = *record;
  // `updated` is a copy of the whole record, so the entries of other scopes are written back as
  // they were.
  updated[list->Scope] = renewed;
  // Written after the list, so the record does not name a list that was never put in place. If
  // this fails, the folder already holds the new list while the record still names the old one.
  if (!WriteRecord(recordPath, updated, error)) {
    err << "vxpublish: " << manifestPath << " is in place, but the record is not: " << error
        << "; the next sign asks for --adopt\n";
    return 1;
  }
  out << "renewed " << manifestPath << " (" << list->Entries.size() << " files, sequence " << oldSequence
      << " -> " << list->Sequence << ", expires " << FormatManifestTime(list->Expires) << ", scope "
      << list->Scope << "), kept as " << *keptPath << "\n";
  return 0;
}

// The option readers write straight into the request, so a field whose option is not given keeps
// the default of RenewRequest.
int RunRenewCommandLine(const std::vector<std::string>& args, const CommandContext& context) {
  RenewRequest request;
  std::vector<std::string> positional;
  const std::vector<Option> options = {
      TextOption("--key", request.KeyPath),
      ExpiresDaysOption([&](int days) { request.ExpiresDays = days; }),
      ManifestNameOption(request.ManifestName),
      TextOption("--state", request.StatePath),
      FlagOption("--adopt", request.Adopt),
      TextOption("--delegation", request.DelegationPath),
  };
  if (const std::string problem = ReadOptions(args, "renew", options, Collect(positional)); !problem.empty())
    return context.Usage(problem);
  if (positional.size() != 1) return context.Usage("renew takes one server folder");
  // Checked before RunRenew is called, so a missing key file is a bad command line with 2, while
  // one that cannot be loaded returns 1 from there.
  if (request.KeyPath.empty()) return context.Usage("renew needs --key KEYFILE");
  request.Folder = positional[0];
  return RunRenew(request, context.NowUtc, context.Out, context.Err);
}

}  // namespace vx::publish
