#pragma once
// The worker's steps that change what the window shows. They run on the UI
// thread while the worker waits (handed over through WorkerHost), so the
// entries and the window model are only ever touched from one thread.
#include <cstdint>
#include <string>

#include "app/run_state.h"
#include "sys/file_time.h"
#include "window/window_model.h"

namespace vx {

// StatusText of a checked file whose local copy is current; never shown.
inline constexpr char kCurrentMarker[] = "x";

// The file the worker is at, written by the worker between hand-offs.
struct WorkerFields {
  std::string FileName;         // target name (check) or entry Name (download)
  FileTime RemoteDate = 0;      // UTC
  std::int64_t RemoteSize = 0;  // bytes
  std::string StatusText;       // "", "파일없음" or kCurrentMarker
  bool NeedUpdate = false;
  int CurrentIndex = 0;
};

// Appends the entry for a checked file (nothing for a current one), raises
// the overall bar by a pending file's size and updates the counter.
void AddFileRow(RunState& state, WindowModel& model, const WorkerFields& fields);

// Moves the display onto entry `currentIndex`; the entry before it, fetched
// without failure, becomes Done. An index past the last entry only finishes
// the last one.
void ShowCurrentFile(RunState& state, WindowModel& model, int currentIndex);

}  // namespace vx
