/*
 * A step crosses threads as a pointer to a record on the sender's stack, which stays valid because
 * SendMessageW blocks until the window procedure has handled it. Attach must run first, since Run
 * compares thread ids and sends to the stored window.
 */
#include "window/ui_handoff_win.h"

#include <exception>

namespace vx {
namespace {

struct HandedStep {
  const std::function<void()>* Step;
  std::exception_ptr Error;
};

}  // namespace

void UiThreadHandoff::Attach(HWND window) {
  window_ = window;
  uiThread_ = ::GetCurrentThreadId();
}

void UiThreadHandoff::Run(const std::function<void()>& step) {
  if (::GetCurrentThreadId() == uiThread_) {
    runHere_(step);
    return;
  }
  HandedStep handed{&step, nullptr};
  ::SendMessageW(window_, kMessage, 0, reinterpret_cast<LPARAM>(&handed));
  if (handed.Error) std::rethrow_exception(handed.Error);
}

bool UiThreadHandoff::HandleMessage(UINT message, LPARAM lParam) {
  if (message != kMessage) return false;
  auto* handed = reinterpret_cast<HandedStep*>(lParam);
  // Nothing may unwind through the system's message dispatch.
  try {
    runHere_(*handed->Step);
  } catch (...) {
    handed->Error = std::current_exception();
  }
  return true;
}

void UiThreadHandoff::ServeUntil(const std::function<bool()>& ended) {
  // The wait lasts at most 50 ms, so the end is noticed even when no message comes. Peeking
  // delivers pending sent messages, while PM_NOREMOVE leaves posted ones queued.
  while (!ended()) {
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_SENDMESSAGE);
    MSG message;
    ::PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
  }
}

}  // namespace vx
