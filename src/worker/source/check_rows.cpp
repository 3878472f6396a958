/*
 * Fills the outcome of a check row: either "missing" with neutral values, or the caller's
 * provisional Newer, lowered to Current when the local copy's time allows.
 */
#include "worker/source/check_rows.h"

#include <optional>

#include "sys/files.h"
#include "sys/local_time.h"
#include "worker/source/freshness.h"

namespace vx {
namespace {

// The local copy's last-write time; none when there is no file. One lookup
// answers both.
std::optional<FileTime> LocalLastWrite(const RunSettings& settings, const CheckedFile& file) {
  // Joined without a separator, so AppDir has to end in one.
  const std::optional<PathFacts> local = LookUpPath(settings.AppDir + file.Name);
  // A folder of that name counts as no file.
  if (!local || local->Folder) return std::nullopt;
  return local->LastWrite;
}

}  // namespace

void MarkMissing(CheckedFile& file) {
  file.Outcome = CheckOutcome::MissingOnServer;
  file.RemoteDate = NowUtc();
  file.RemoteSize = 0;
  file.RemoteSizeKnown = false;
}

void MarkNotAsked(CheckedFile& file, NotAskedBecause why) {
  MarkMissing(file);
  LogNotAsked(file.Name, why);
}

void DecideAgainstLocalCopy(const RunSettings& settings, CheckedFile& file) {
  // Only Newer is open to change; a missing row is logged as it stands.
  if (file.Outcome != CheckOutcome::Newer) {
    LogCheckDecision(file, std::nullopt);
    return;
  }
  const std::optional<FileTime> local = LocalLastWrite(settings, file);
  if (local && LocalCopyIsCurrent(file.RemoteDate, *local)) file.Outcome = CheckOutcome::Current;
  LogCheckDecision(file, local);
}

}  // namespace vx
