#pragma once
// The system's code for the last failed call on this thread: what a file or
// process operation that returned false left behind (GetLastError on
// Windows, errno on the host build). Read it right after the failed call:
// any later system call may overwrite it.
#include <string>

namespace vx {

unsigned long LastErrorCode();

// The system's description of `code` on one line, in the ANSI code page;
// "" when the system has none.
std::string ErrorCodeText(unsigned long code);

// "error 32 (The process cannot access the file ...)", or "error 32" when
// the system has no text for it.
std::string DescribeErrorCode(unsigned long code);

// Puts the thread's last error code back when the scope ends, so that work
// done in between (writing the run log) never changes what a caller reads
// after a failed call.
class LastErrorKeeper {
 public:
  LastErrorKeeper();
  ~LastErrorKeeper();
  LastErrorKeeper(const LastErrorKeeper&) = delete;
  LastErrorKeeper& operator=(const LastErrorKeeper&) = delete;

 private:
  unsigned long code_;
};

}  // namespace vx
