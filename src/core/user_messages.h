#pragma once
// The message boxes of a run, behind an interface so the steps that show them
// can be tested without a window. Texts are UTF-16: callers convert fixed
// texts from code page 949 and names from the ANSI code page.
#include <string>

namespace vx {

class UserMessages {
 public:
  virtual ~UserMessages() = default;

  // A message of the run: owned by the application window, the window
  // caption as caption, an error icon and one OK button. Returns when
  // dismissed.
  virtual void ShowRunMessage(const std::wstring& text) = 0;

  // The standard error box for an error that escaped a handler: the text
  // (a full stop added when its last byte sorts after "."), the application
  // title as caption, an error icon and one OK button.
  virtual void ShowStandardError(const std::string& errorText) = 0;
};

}  // namespace vx
