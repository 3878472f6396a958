#pragma once
// The single-instance guard: a named mutex held until the program ends.
#include <memory>
#include <string>

namespace vx {

class NamedMutex {
 public:
  // CreateMutex with initial ownership.
  explicit NamedMutex(const std::string& name);
  ~NamedMutex();
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  // True when this process created the mutex; false when it could not be
  // created or already existed (another instance runs).
  bool IsFirstInstance() const;

 private:
  void* handle_ = nullptr;
  bool first_ = false;
};

}  // namespace vx
