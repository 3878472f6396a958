#pragma once
// A UserMessages that records what would have been shown, in order.
#include <string>
#include <vector>

#include "core/user_messages.h"

namespace vx::test {

class RecordedMessages : public UserMessages {
 public:
  void ShowRunMessage(const std::wstring& text) override { RunMessages.push_back(text); }
  void ShowStandardError(const std::string& errorText) override { StandardErrors.push_back(errorText); }

  std::vector<std::wstring> RunMessages;
  std::vector<std::string> StandardErrors;
};

}  // namespace vx::test
