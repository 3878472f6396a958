#include "worker/source/signed_list_source.h"

#include <cstdint>

#include "sys/files.h"
#include "sys/text_rules.h"
#include "worker/fetch/patch_choice.h"
#include "worker/fetch/resumed_transfer.h"
#include "worker/fetch/server_failover.h"
#include "worker/fetch/transfer_mode.h"
#include "worker/pass_log.h"
#include "worker/source/check_rows.h"
#include "worker/source/freshness.h"

namespace vx {
namespace {

// With a format-2 list: a local copy that is not what the line describes is
// fetched, whether the list is newer or older. The fetched bytes are
// converted when their file-name part is a text file, so only then the
// size does not count.
void DecideAgainstListLine(const RunSettings& settings, CheckedFile& file) {
  const std::optional<PathFacts> facts = LookUpPath(settings.AppDir + file.Name);
  std::optional<LocalCopy> local;
  if (facts && !facts->Folder) local = LocalCopy{facts->LastWrite, facts->Size};
  const bool sizeCounts = !IsTextTransfer(FileNamePart(file.Name), settings.TextFileExt);
  if (local && LocalCopyMatchesLine(file.RemoteDate, file.RemoteSize, *local, sizeCounts))
    file.Outcome = CheckOutcome::Current;
  LogListDecision(file, local, sizeCounts);
}

bool IsFormat2(const WorkerState& state) {
  return state.AcceptedManifest && state.AcceptedManifest->Format == kSignedManifestVersion;
}

}  // namespace

bool SignedListSource::Open(CancelRequest& cancel, WorkerHost& host) {
  const PushBackWait wait{cancel, host};
  outcome_ = FetchManifest(settings_, state_, http_, &wait);
  if (outcome_.Result != ManifestOutcome::Kind::HostNotFound) return true;
  host.ServerUnreachable();
  cancel.Request();
  return false;
}

bool SignedListSource::CheckName(CheckedFile& file, CancelRequest&, WorkerHost&) {
  if (outcome_.Result != ManifestOutcome::Kind::Accepted) {
    MarkNotAsked(file, NotAskedBecause::ListRefused);
  } else {
    TakeFromList(file);
  }
  return true;
}

// The row of one listed name from the accepted list: what the HEAD reply
// would have given, with the list's size and time.
void SignedListSource::TakeFromList(CheckedFile& file) {
  const ManifestEntry* line = state_.AcceptedManifest->Find(ManifestRequestPath(file.Name));
  if (line == nullptr) {
    MarkNotAsked(file, NotAskedBecause::NotInList);
    return;
  }
  file.Outcome = CheckOutcome::Newer;
  file.RemoteDate = line->LastWrite;
  file.RemoteSize = line->Size;
  file.RemoteSizeKnown = true;
  const bool format2 = IsFormat2(state_);
  if (format2) {
    DecideAgainstListLine(settings_, file);
  } else {
    DecideAgainstLocalCopy(settings_, file);
  }
  if (file.Outcome != CheckOutcome::Newer) return;
  // A cut transfer carries on, patch or not: only its rest is to come, and
  // the local copy is not hashed for a patch that will not be tried.
  if (!IsTextTransfer(file.Name, settings_.TextFileExt)) {
    if (const std::int64_t held = ResumableBytesHeld(settings_.AppDir, file.Name, *line); held > 0) {
      file.TransferSize = line->Size - held;
      return;
    }
  }
  if (!format2) return;
  std::optional<Sha256Digest> digest;
  file.TransferSize = PatchTransferSize(settings_, *line, file.Name, &digest);
  if (digest) state_.LocalCopyDigests[FileNamePart(file.Name)] = *digest;
}

void SignedListSource::Close(const CancelRequest& cancel, WorkerHost& host) {
  if (outcome_.Result == ManifestOutcome::Kind::ConnectionRefused) host.ConnectionRefusedFor(outcome_.Cause);
  // A push-back's wait the user cancelled leaves the list unfetched: that is
  // the user's choice, not a fault to name.
  if (outcome_.Result == ManifestOutcome::Kind::Refused && !cancel.Requested())
    host.ManifestRefused(outcome_.Problem);
}

void SignedListSource::PrepareFetches(const std::vector<UpdateEntry>& toFetch) {
  if (state_.AcceptedManifest) DropPartsNotToFetch(settings_.AppDir, toFetch);
}

std::optional<FetchPlan> SignedListSource::PlanFetch(const UpdateEntry& entry) const {
  // The GET asks for the file-name part, so that is the line its bytes must
  // match, even when the row came from a listed name with a folder part. A
  // fetched file the list does not name is not trusted.
  const ManifestEntry* line = ManifestLineFor(state_, entry.Name);
  if (line == nullptr) return std::nullopt;
  FetchPlan plan;
  plan.Name = entry.Name;
  plan.ExpectedSize = line->Size;
  plan.Line = line;
  plan.ByObject = IsFormat2(state_);
  plan.AnyServer = true;
  return plan;
}

}  // namespace vx
