#pragma once
// One row of the file list: a checked file that is not current. The worker
// keeps its own entries (the run's work); the window keeps its own copies as
// rows, made from the same facts.
#include <cstdint>
#include <string>

#include "core/texts.h"
#include "sys/file_time.h"

namespace vx {

// The number is also the index of the row's icon.
enum class EntryState { Pending = 0, Done = 1, Skipped = 2 };

struct UpdateEntry {
  std::string Name;              // file-name part of the target name
  std::int64_t RemoteSize = 0;   // bytes; 64-bit so files past 2 GiB show right
  bool RemoteSizeKnown = false;  // the server gave the size (else RemoteSize is 0)
  FileTime RemoteDate = 0;       // UTC, whole minutes
  std::string StatusText;        // "", "완료" or "파일없음" (code page 949)
  EntryState State = EntryState::Pending;
};

// A Pending entry whose file was fetched into the staging folder becomes
// Done with "완료"; any other entry stays as it is.
inline void MarkFetched(UpdateEntry& entry) {
  if (entry.State != EntryState::Pending) return;
  entry.State = EntryState::Done;
  entry.StatusText = texts::kStatusDone;
}

}  // namespace vx
