#pragma once
// The single-instance guard: a named mutex held until the program ends.
#include <memory>
#include <string>

namespace vx {

class NamedMutex {
 public:
  enum class Ownership {
    Owned,          // this process created the mutex
    HeldElsewhere,  // it already existed (or exists and may not be opened): another instance runs
    Unavailable,    // it could not be created at all (a bad name, no resources)
  };

  // CreateMutex with initial ownership.
  explicit NamedMutex(const std::string& name);
  ~NamedMutex();
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  Ownership State() const { return state_; }
  bool IsFirstInstance() const { return state_ == Ownership::Owned; }

 private:
  void* handle_ = nullptr;
  Ownership state_ = Ownership::Unavailable;
};

}  // namespace vx
