#pragma once
// What the update window shows apart from the list rows, kept as plain values
// so the run-flow steps can be tested without a window. The Win32 view copies
// it into the real controls. Changed only on the UI thread.
#include <cstdint>
#include <string>

namespace vx {

// Bar values keep the program's 64-bit arithmetic; the view scales them into
// the control's range when they pass it.
struct ProgressBarModel {
  std::int64_t Max = 100;
  std::int64_t Position = 0;
};

struct WindowModel {
  ProgressBarModel PrgCurrent;
  ProgressBarModel PrgTotal;
  std::string PrgCurrentFile;   // ANSI file name
  std::string PrgCurrentCount;  // "%d / %d"
  int SelectedRow = -1;
  bool CommentVisible = false;
  std::int64_t BaseProgress = 0;
};

}  // namespace vx
