/*
 * Signs the folder's files as a new list and remembers what was signed. RunSign first settles the
 * key, scope, delegation, publisher's record, current list and kept lists, since the next sequence
 * depends on all of them. CollectEntries then reads the files and stores their objects, and
 * rollout and patch lines are added before the finished list becomes signed text. That text is
 * kept and put in place, and the record is written last, so a run that stops earlier leaves the
 * record as it was. RunSignCommandLine only turns words into a SignRequest and refuses
 * combinations that make no sense.
 */
#include "commands/sign_command.h"

#include <algorithm>

#include "keys/delegation_file.h"
#include "keys/key_files.h"
#include "platform/folder_handle.h"
#include "platform/folder_path.h"
#include "platform/server_folder.h"
#include "publication/kept_publications.h"
#include "publication/patch_publishing.h"
#include "publication/publication_folder.h"
#include "publication/published_files.h"
#include "publication/publisher_record.h"
#include "publication/record_start.h"
#include "publication/rollout_publishing.h"
#include "sys/files.h"
#include "sys/text_rules.h"
#include "trust/manifest.h"

namespace vx::publish {
namespace {

// The folder's current list: its bytes, and the list when it is this key's
// list of this scope (a list anyone else wrote there says nothing about
// what desks accepted from this publisher). nullopt after a message when
// it is there but cannot be read (a FIFO, a link, too large).
std::optional<CurrentListFacts> CurrentFacts(const FolderHandle& folder, const std::string& name,
                                             const P256PublicKey& key, const std::string& scope,
                                             std::ostream& err) {
  // There are three outcomes: no file leaves Text and Verified empty, a file that fails
  // verification has Text but no Verified, and an unreadable one ends the run.
  CurrentListFacts facts;
  facts.Path = folder.Path() + "/" + name;
  // A missing list is not a problem, since the first sign of a folder has none.
  if (!folder.Look(name)) return facts;
  std::string reason;
  facts.Text = ReadListText(folder, name, reason);
  if (!facts.Text) {
    err << "vxpublish: " << facts.Path << " " << reason << "\n";
    return std::nullopt;
  }
  // A failure here is only a warning. Text stays filled, so StartFromRecord still gets the bytes
  // of a list that did not verify.
  facts.Verified = VerifiedList(folder, name, key, scope, reason);
  if (!facts.Verified) {
    err << "vxpublish: warning: the existing " << facts.Path << " is refused (" << reason
        << "); its sequence is not taken into account\n";
  }
  return facts;
}

}  // namespace

int RunSign(const SignRequest& request, FileTime nowUtc, std::ostream& out, std::ostream& err) {
  const auto key = LoadKey(request.KeyPath, err);
  if (!key) return 1;
  std::string error;
  const auto folder = FolderHandle::OpenTop(request.Folder, error);
  if (!folder) {
    err << "vxpublish: " << error << "\n";
    return 1;
  }
  // Used in messages only; reads and writes go through the open folder handle.
  const std::string manifestPath = Join(request.Folder, request.ManifestName);

  Manifest manifest;
  manifest.Format = kSignedManifestVersion;
  // A scope given with --scope is passed on as typed, while the folder's own name is put in lower
  // case first. An empty result means that no usable scope came out.
  manifest.Scope =
      ManifestScopeName(request.Scope ? *request.Scope : LowerCase(FolderOwnName(request.Folder)));
  if (manifest.Scope.empty()) {
    err << "vxpublish: "
        << (request.Scope ? "--scope takes a folder name without \"/\" or \"\\\""
                          : "the folder has no name of its own to use as its scope; give --scope")
        << "\n";
    return 1;
  }
  // A delegated key's lists, and this folder's earlier ones, verify from
  // the root that delegated it.
  const FileTime expiresAt = request.ExpiresAt
                                 ? *request.ExpiresAt
                                 : nowUtc + request.ExpiresDays.value_or(kDefaultExpiryDays) * kTicksPerDay;
  std::optional<Delegation> delegation;
  if (!request.DelegationPath.empty()) {
    // The scope and the expiry must be settled before this call, because the delegation is checked
    // against both.
    delegation =
        LoadDelegation(request.DelegationPath, key->Public(), manifest.Scope, nowUtc, expiresAt, err);
    if (!delegation) return 1;
  }
  PutDelegation(manifest, delegation);
  // This key checks the earlier lists. The new one is still signed with the private key from
  // --key, even when a delegation makes the two differ.
  const P256PublicKey publicKey = delegation ? delegation->SignedBy : key->Public();
  // The next sequence and the stable set come from the publisher's record,
  // not from the folder others write.
  const std::string recordPath =
      request.StatePath.empty() ? DefaultRecordPath(request.KeyPath) : request.StatePath;
  const auto record = ReadRecord(recordPath, error);
  if (!record) {
    err << "vxpublish: " << error << "; nothing was signed\n";
    return 1;
  }
  const auto current = CurrentFacts(*folder, request.ManifestName, publicKey, manifest.Scope, err);
  if (!current) return 1;
  // `start` is this scope's entry to build on, and it is also what the new record entry is copied
  // from further down.
  const auto start = StartFromRecord({&*record, recordPath}, manifest.Scope, *current, request.Adopt, err);
  if (!start) return 1;
  // The highest sequence known to be used, or nullopt when there is none. A sequence of 0 in the
  // record's entry stands for no earlier list.
  std::optional<std::uint64_t> previous;
  if (start->Sequence != 0) previous = start->Sequence;
  const std::optional<std::uint64_t> currentSequence =
      current->Verified ? std::optional<std::uint64_t>(current->Verified->Sequence) : std::nullopt;
  const KeptLists kept = VerifiedKeptLists(*folder, {&publicKey, manifest.Scope, currentSequence}, err);
  // A kept list can be ahead of the record. With 40 in the record and 42 as the highest kept list,
  // `previous` becomes 42; with no kept lists it stays 40.
  if (!kept.empty() && (!previous || *previous < kept.rbegin()->first)) previous = kept.rbegin()->first;
  if (request.Sequence) {
    // Only a lower number is refused here: with `previous` at 42, --sequence 41 fails and 42
    // passes this test.
    if (previous && *request.Sequence < *previous) {
      err << "vxpublish: sequence " << *request.Sequence << " is lower than the current manifest's "
          << *previous << " (the last one signed): every updater that accepted that one would refuse this\n";
      return 1;
    }
    manifest.Sequence = *request.Sequence;
  } else {
    manifest.Sequence = DefaultSequence(nowUtc, previous);
    // A typed sequence was already held below the limit when the option was read, so only the
    // computed one needs this test.
    if (manifest.Sequence >= kSequenceLimit) {
      err << "vxpublish: the next sequence would be " << manifest.Sequence << ", not below "
          << kSequenceLimitText << "; sign with a new key and --sequence\n";
      return 1;
    }
  }
  // Objects first (as the files are read), the kept copy next, the list
  // last: whoever reads the new list finds every object it names.
  std::vector<Listed> listed;
  std::optional<FolderHandle> objects;
  std::size_t added = 0;
  // From here on the run writes to the folder. A later failure can leave new objects behind that
  // no list names yet.
  if (!CollectEntries(*folder, request.ManifestName, listed, objects, added, err)) return 1;
  for (const Listed& file : listed) manifest.Entries.push_back(file.Entry);
  // This needs the entries filled in above. The text it returns is for the summary line, which
  // leaves it out when empty.
  const std::string rollout = AddRolloutLines(
      manifest, request.RolloutPercent, current->Verified ? &*current->Verified : nullptr, *start, kept, err);
  PatchSummary patches;
  if (request.Patches) {
    std::vector<PatchSource> sources;
    // The sources point into manifest.Entries, so that vector must not grow or be reordered until
    // AddPatches has returned.
    for (std::size_t i = 0; i < listed.size(); ++i) sources.push_back({&manifest.Entries[i]});
    // Relies on CollectEntries having opened `objects` whenever it succeeds.
    patches = AddPatches(*objects, kept, sources, err);
  }
  // Cuts the expiry down to a whole second, as the list's time format has no fractions: 12:00:05.7
  // becomes 12:00:05. The range and expiry tests below then see the value that is signed.
  manifest.Expires = expiresAt / kTicksPerSecond * kTicksPerSecond;
  if (!ManifestTimeInRange(manifest.Expires)) {
    err << "vxpublish: the expiry is outside the years 1601 to 9999\n";
    return 1;
  }
  // An expiry that has passed does not stop the run; the list is still signed and published.
  if (manifest.Expires <= nowUtc) err << "vxpublish: warning: the manifest has already expired\n";

  // The manifest must be complete by now. This text is what gets kept, published and digested, so
  // a line added later would reach none of them.
  const std::optional<std::string> text = SignChecked(manifest, *key, err);
  if (!text) return 1;
  const auto keptPath = KeepAndPutInPlace(*folder, request.ManifestName, manifest.Sequence, *text, err);
  if (!keptPath) return 1;
  // Starting from a copy lets a staged release carry the earlier stable set and its sequence over
  // unchanged.
  ScopeRecord next = *start;
  next.Sequence = std::max(start->Sequence, manifest.Sequence);
  next.ListDigest = ListDigestOf(*text);
  // Only a full release moves the stable set. If 10 is full and 11 is a staged rollout,
  // StableSequence stays 10 after 11 is signed.
  if (IsFullRelease(manifest)) {
    next.StableSequence = manifest.Sequence;
    next.Stable = StableFiles(manifest.Entries);
  }
  // The whole record is copied because it holds an entry for each scope, and the other scopes must
  // survive the write.
  PublisherRecord updated = *record;
  updated[manifest.Scope] = next;
  // The new list is already in place at this point, so a failure returns 1 although the list can
  // be read in the folder.
  if (!WriteRecord(recordPath, updated, error)) {
    err << "vxpublish: " << manifestPath << " is in place, but the record is not: " << error
        << "; the next sign asks for --adopt\n";
    return 1;
  }
  out << "wrote " << manifestPath << " (" << manifest.Entries.size() << " files, sequence "
      << manifest.Sequence << ", expires " << FormatManifestTime(manifest.Expires) << ", scope "
      << manifest.Scope << (rollout.empty() ? "" : ", " + rollout) << "), " << added
      << " new objects, kept as " << *keptPath << "\n";
  if (patches.Made + patches.Listed > 0) {
    out << "patches: " << patches.Listed << " listed (" << patches.ListedBytes << " bytes), " << patches.Made
        << " made (" << patches.NotWorth << " not worth listing), " << patches.NewObjectBytes
        << " bytes of new patch objects\n";
  }
  return 0;
}

int RunSignCommandLine(const std::vector<std::string>& args, const CommandContext& context) {
  SignRequest request;
  std::vector<std::string> positional;
  // Each handler writes straight into `request` and returns an empty string when the value is
  // good, or else the problem to show with the usage. The trailing false marks an option that
  // takes no value.
  const std::vector<Option> options = {
      {"--no-patches",
       [&](const std::string&) {
         request.Patches = false;
         return std::string();
       },
       false},
      TextOption("--key", request.KeyPath),
      ManifestNameOption(request.ManifestName),
      {"--sequence",
       [&](const std::string& value) {
         // The second argument is the largest number accepted, hence the limit less one here and a
         // plain 100 for --rollout.
         const auto number = OptionNumber(value, kSequenceLimit - 1);
         if (!number) return std::string("--sequence takes a decimal number below ") + kSequenceLimitText;
         request.Sequence = *number;
         return std::string();
       }},
      ExpiresDaysOption([&](int days) { request.ExpiresDays = days; }),
      {"--expires-at",
       [&](const std::string& value) {
         request.ExpiresAt = ParseManifestTime(value);
         if (!request.ExpiresAt) return std::string("--expires-at takes a UTC time YYYY-MM-DDTHH:MM:SSZ");
         return std::string();
       }},
      ScopeOption(request.Scope),
      TextOption("--state", request.StatePath),
      FlagOption("--adopt", request.Adopt),
      TextOption("--delegation", request.DelegationPath),
      {"--rollout",
       [&](const std::string& value) {
         const auto number = OptionNumber(value, 100);
         if (!number) return std::string("--rollout takes a share in percent from 0 to 100");
         request.RolloutPercent = static_cast<int>(*number);
         return std::string();
       }},
  };
  if (const std::string problem = ReadOptions(args, "sign", options, Collect(positional)); !problem.empty())
    return context.Usage(problem);
  if (request.KeyPath.empty()) return context.Usage("sign needs --key KEYFILE");
  if (positional.size() != 1) return context.Usage("sign takes one server folder");
  // ExpiresDays stays unset until RunSign applies the default. Filling it in earlier would make
  // every --expires-at look like a conflict.
  if (request.ExpiresDays && request.ExpiresAt)
    return context.Usage("give --expires or --expires-at, not both");
  request.Folder = positional[0];
  return RunSign(request, context.NowUtc, context.Out, context.Err);
}

}  // namespace vx::publish
