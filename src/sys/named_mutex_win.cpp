#include "sys/named_mutex.h"

#include "sys/scoped_handles_win.h"

namespace vx {

NamedMutex::NamedMutex(const std::string& name) {
  const HANDLE mutex = ::CreateMutexA(nullptr, TRUE, name.c_str());
  // Read the error before anything else can overwrite it.
  const DWORD error = ::GetLastError();
  handle_ = mutex;
  if (mutex != nullptr) {
    state_ = error == ERROR_ALREADY_EXISTS ? Ownership::HeldElsewhere : Ownership::Owned;
  } else {
    // Access denied means the mutex exists but was made with rights this
    // process lacks (an elevated instance, say): another instance all the same.
    state_ = error == ERROR_ACCESS_DENIED ? Ownership::HeldElsewhere : Ownership::Unavailable;
  }
}

NamedMutex::~NamedMutex() {
  // Closing the last handle releases the name for the next instance.
  ScopedKernelHandle owned(static_cast<HANDLE>(handle_));
}

}  // namespace vx
