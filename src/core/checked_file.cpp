/*
 * Turns the check result of one file into the list row shown for it, or into no row when the file
 * is current.
 */
#include "core/checked_file.h"

#include "core/texts.h"
#include "sys/text_rules.h"

namespace vx {

std::optional<UpdateEntry> EntryFor(const CheckedFile& file) {
  if (file.Outcome == CheckOutcome::Current) return std::nullopt;
  UpdateEntry entry;
  entry.Name = FileNamePart(file.Name);
  entry.RemoteSize = file.RemoteSize;
  entry.RemoteSizeKnown = file.RemoteSizeKnown;
  entry.RemoteDate = CutToMinute(file.RemoteDate);
  if (file.Outcome == CheckOutcome::Newer) {
    entry.State = EntryState::Pending;
  } else {
    // Only MissingOnServer gets here, as Current has returned above.
    entry.State = EntryState::Skipped;
    entry.StatusText = texts::kStatusNoFile;
  }
  return entry;
}

}  // namespace vx
