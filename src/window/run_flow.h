#pragma once
// The window's run-flow handlers on plain values: what the bars, labels and
// flags become when a transfer starts or moves, when the worker ends and when
// the user cancels. The Win32 view copies the model into the controls.
#include <cstdint>
#include <string>

#include "app/run_state.h"
#include "window/window_model.h"

namespace vx {

// A reply body transfer starts; `expected` is 0 when the server gave no length.
void HTTPWorkBegin(WindowModel& model, std::int64_t expected);
// The running transfer has `soFar` bytes; the overall bar counts from the
// position it had when the current file began.
void HTTPWork(WindowModel& model, std::int64_t soFar);
// The worker's body has ended, whatever the outcome: empty current bar, full
// overall bar, no current file. The caller then closes the window.
void WorkerDone(WindowModel& model);
// Asks the worker to stop at its next check point; the window stays open.
void CancelButtonClick(RunState& state, WindowModel& model);

// The text of the standard error box: a full stop is added when the last
// byte sorts after "." (so none after ".", a blank or most punctuation).
std::string StandardErrorText(const std::string& errorText);

}  // namespace vx
