#include <errno.h>
#include <string.h>

#include "sys/last_error.h"

namespace vx {

unsigned long LastErrorCode() { return static_cast<unsigned long>(errno); }

std::string ErrorCodeText(unsigned long code) {
  char buffer[256];
  // The GNU strerror_r returns its text, which may not be in `buffer`.
  return ::strerror_r(static_cast<int>(code), buffer, sizeof buffer);
}

LastErrorKeeper::LastErrorKeeper() : code_(static_cast<unsigned long>(errno)) {}
LastErrorKeeper::~LastErrorKeeper() { errno = static_cast<int>(code_); }

}  // namespace vx
