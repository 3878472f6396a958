#pragma once
// What the check pass found out about one listed file, and the update entry
// (the list row) it becomes.
#include <cstdint>
#include <optional>
#include <string>

#include "core/update_entry.h"
#include "sys/file_time.h"

namespace vx {

enum class CheckOutcome {
  Current,          // the local copy is as new as the server's: no row
  Newer,            // the server's copy is newer, or there is no local copy: to fetch
  MissingOnServer,  // the request failed (missing, error status, server down)
};

struct CheckedFile {
  std::string Name;  // the target name as listed, folder part included
  CheckOutcome Outcome = CheckOutcome::Current;
  std::int64_t RemoteSize = 0;  // bytes; 0 when the server gave none
  bool RemoteSizeKnown = false;
  FileTime RemoteDate = 0;  // UTC; the time of the check for a missing file
  // The bytes its fetch will send when that is not RemoteSize: the size of
  // the patch this desk can take (worker/fetch/patch_choice.h).
  std::optional<std::int64_t> TransferSize;
};

// The row of a file that is not current: its file-name part, the server's
// minute, and Pending or Skipped with "파일없음". None for a current file.
std::optional<UpdateEntry> EntryFor(const CheckedFile& file);

}  // namespace vx
