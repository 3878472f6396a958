#pragma once
// Turns what the worker reports into what the window shows: it appends the
// window's own rows, moves the counter, the selected row and both bars, and
// marks fetched rows done. It owns the window model; the Win32 view copies
// the model into the controls. The only thing it hands back is the user's
// cancel request. Used only on the UI thread.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/cancel_request.h"
#include "core/checked_file.h"
#include "window/window_model.h"

namespace vx {

class RunPresenter {
 public:
  explicit RunPresenter(CancelRequest& cancel) : cancel_(cancel) {}

  const WindowModel& Model() const { return model_; }
  // For the tests, which set the model up in a given state.
  WindowModel& Model() { return model_; }

  // A checked file: a row for every file that is not current; a file to
  // fetch raises the overall bar's maximum by its size.
  void AddCheckedFile(const CheckedFile& file);

  // The download pass has reached entry `index` (the number of rows: past
  // the last); `previousFetched` tells that the entry before it was fetched,
  // which then shows as done.
  void ReachEntry(std::size_t index, bool previousFetched);

  // A reply body transfer starts; `expected` is 0 when the server gave no length.
  void TransferBegins(std::int64_t expected);
  // The running transfer has `soFar` bytes; the overall bar counts from the
  // position it had when the current file began.
  void TransferProgresses(std::int64_t soFar);

  // The server pushed back; the worker waits before asking once more.
  void ServerBusy();

  // The worker's body has ended, whatever the outcome: empty current bar,
  // full overall bar, no current file.
  void RunEnded();

  // The user asked to stop: the worker stops at its next check point and
  // the window says it is finishing. Repeatable.
  void CancelRequested();

 private:
  CancelRequest& cancel_;
  WindowModel model_;
};

// The text of the standard error box: a full stop is added when the last
// byte sorts after "." (so none after ".", a blank or most punctuation).
std::string StandardErrorText(const std::string& errorText);

}  // namespace vx
