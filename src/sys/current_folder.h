#pragma once
// The process's current folder, switched for the length of a scope.
#include <string>

namespace vx {

class ScopedCurrentFolder {
 public:
  // Switches to `folder`; Entered() tells whether that worked.
  explicit ScopedCurrentFolder(const std::string& folder);
  // Switches back to the folder that was current before.
  ~ScopedCurrentFolder();
  ScopedCurrentFolder(const ScopedCurrentFolder&) = delete;
  ScopedCurrentFolder& operator=(const ScopedCurrentFolder&) = delete;

  bool Entered() const { return entered_; }

 private:
  std::string previous_;
  bool entered_ = false;
};

}  // namespace vx
