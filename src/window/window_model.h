#pragma once
// What the update window shows, kept as plain values so the run-flow steps
// can be tested without a window: the window's own copies of the list rows,
// made from the worker's facts, and the values of the other controls. The
// Win32 view copies it into the real controls. Changed only on the UI thread.
#include <cstdint>
#include <string>
#include <vector>

#include "core/update_entry.h"

namespace vx {

// Bar values keep the program's 64-bit arithmetic; the view scales them into
// the control's range when they pass it.
struct ProgressBarModel {
  std::int64_t Max = 100;
  std::int64_t Position = 0;
};

struct WindowModel {
  ProgressBarModel CurrentBar;  // the running transfer
  ProgressBarModel OverallBar;  // every file to fetch
  std::string CurrentFileName;  // ANSI file name
  // The server pushed back and the run waits to ask again: the current-file
  // label says so (texts::kServerBusy) until the next transfer or entry.
  bool ServerBusy = false;
  std::string CurrentCounter;  // "%d / %d"
  std::vector<UpdateEntry> Rows;
  int SelectedRow = -1;
  bool CommentVisible = false;
  std::int64_t BaseProgress = 0;
};

}  // namespace vx
