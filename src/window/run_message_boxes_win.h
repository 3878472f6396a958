#pragma once
// The message boxes of a run, owned by the update window: the run's messages
// under the window caption, the standard error box under the application
// title, and the box for a server that cannot be reached.
#include <functional>
#include <string>

#include "core/manifest_problem.h"
#include "core/user_messages.h"
#include "net/http_error.h"
#include "sys/scoped_handles_win.h"

namespace vx {

class RunMessageBoxes final : public UserMessages {
 public:
  // `caption` gives the window caption at the time a box is shown.
  explicit RunMessageBoxes(std::function<std::wstring()> caption) : caption_(std::move(caption)) {}
  void Attach(HWND owner) { owner_ = owner; }

  void ShowRunMessage(const std::wstring& text) override;
  void ShowStandardError(const std::string& errorText) override;
  // From any thread; returns when dismissed.
  void ShowServerUnreachable();
  // The server cannot be used, naming why: a certificate or TLS fault, or
  // the proxy's refusal.
  void ShowConnectionRefused(net::HttpError cause);
  // Nothing was updated for a reason of the signed list, named in one box
  // under the application title.
  void ShowManifestProblem(ManifestProblem problem);

 private:
  std::function<std::wstring()> caption_;
  HWND owner_ = nullptr;
};

}  // namespace vx
