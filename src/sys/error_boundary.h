#pragma once
// The one way an exception is stopped where it must not pass: the message
// dispatch of the window, each close-time step, the alias step and the
// worker thread. The step's error is handed on as text; an error while
// reporting it is dropped, because nothing is left to report it with.
#include <exception>
#include <string>
#include <utility>

namespace vx {

inline std::string DescribeError(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
  }
  return "Unknown error";
}

// Runs `step`; when an exception escapes it, calls `report` with its text.
// True when the step ran to its end.
template <typename Step, typename Report>
bool StopErrorsAtBoundary(Step&& step, Report&& report) noexcept {
  std::string text;
  try {
    std::forward<Step>(step)();
    return true;
  } catch (...) {
    try {
      text = DescribeError(std::current_exception());
    } catch (...) {
    }
  }
  try {
    std::forward<Report>(report)(text);
  } catch (...) {
  }
  return false;
}

}  // namespace vx
