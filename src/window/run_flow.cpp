#include "window/run_flow.h"

namespace vx {

void HTTPWorkBegin(WindowModel& model, std::int64_t expected) {
  model.PrgCurrent.Position = 0;
  model.PrgCurrent.Max = expected;
}

void HTTPWork(WindowModel& model, std::int64_t soFar) {
  model.PrgCurrent.Position = soFar;
  model.PrgTotal.Position = model.BaseProgress + soFar;
}

void WorkerDone(WindowModel& model) {
  model.PrgCurrent.Position = 0;
  model.PrgTotal.Position = model.PrgTotal.Max;
  model.PrgCurrentFile.clear();
}

void CancelButtonClick(RunState& state, WindowModel& model) {
  state.Aborted = true;
  model.CommentVisible = true;
}

std::string StandardErrorText(const std::string& errorText) {
  if (errorText.empty()) return errorText;
  // Compared as unsigned bytes: a double-byte character's trail byte is
  // above 0x7F and so always gets the full stop.
  if (static_cast<unsigned char>(errorText.back()) > static_cast<unsigned char>('.')) return errorText + ".";
  return errorText;
}

}  // namespace vx
