#pragma once
// The single-instance lock: an exclusive handle on a file of the updater's
// own, held until the program ends. Only a process that can make or open a
// file in the lock's folder can hold it, so a lock in the application's
// staging folder can be taken only by those who could change the program's
// files anyway; a named kernel object, which anyone can make first, cannot
// stand in for it. The handle shares nothing and deletes the file as it
// closes, so a crash or a kill leaves no lock behind.
//
// What an attacker may have put at the lock's name never makes the caller
// wait or believe another instance runs, except a handle that shares
// nothing, which only the same writers can hold: a folder, a link, a
// reparse point, a file with more than one name, a device or a pipe gives
// NotTaken with the reason, as does a file that cannot be opened at all. A
// planted link is opened as itself, never followed, and removed as the
// handle closes.
#include <string>

namespace vx {

class LockFile {
 public:
  enum class State {
    Held,           // this process holds it
    HeldElsewhere,  // another process has it open with no sharing
    NotTaken,       // it could not be taken; Why() says why
  };

  // One attempt, at once: never waits.
  explicit LockFile(const std::string& path);
  ~LockFile();
  LockFile(const LockFile&) = delete;
  LockFile& operator=(const LockFile&) = delete;

  State Outcome() const { return state_; }
  const std::string& Why() const { return why_; }

 private:
  void* handle_;
  State state_ = State::NotTaken;
  std::string why_;
};

// Whether some process holds the lock at `path` (the file is there and
// opens only with a sharing violation). For tests and tools that wait for
// an updater to end; never takes the lock itself.
bool LockFileIsHeld(const std::string& path);

}  // namespace vx
