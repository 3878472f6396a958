#include "sys/named_mutex.h"

#include "sys/scoped_handles.h"

namespace vx {

NamedMutex::NamedMutex(const std::string& name) {
  const HANDLE mutex = ::CreateMutexA(nullptr, TRUE, name.c_str());
  // Read the error before anything else can overwrite it.
  const DWORD error = ::GetLastError();
  handle_ = mutex;
  first_ = mutex != nullptr && error != ERROR_ALREADY_EXISTS;
}

NamedMutex::~NamedMutex() {
  // Closing the last handle releases the name for the next instance.
  ScopedKernelHandle owned(static_cast<HANDLE>(handle_));
}

bool NamedMutex::IsFirstInstance() const { return first_; }

}  // namespace vx
