#pragma once
// One updater per application folder. The lock is a file of the updater's
// own in the staging folder (sys/lock_file.h), which only those who can
// change the program's files can hold: no other user, and no named object
// anyone can make, stops a run. A folder that cannot hold the lock (one the
// user cannot write, or something planted at the lock's name) has nothing a
// run may change: such a run takes the user's own lock in the temporary
// folder instead and must store nothing, only start the main program.
#include <memory>
#include <string>

#include "sys/lock_file.h"

namespace vx {

class SingleInstance {
 public:
  enum class Outcome {
    Run,                // the folder's lock is this run's
    RunStoringNothing,  // no folder lock: the run stores nothing; Why() says why
    AnotherRuns,        // another updater holds the lock
  };

  // Takes the lock at once, or after waits of a quarter second for up to
  // `patience` while another updater holds it (the update-only mode's
  // scheduled runs wait out a run that overlaps them).
  SingleInstance(const std::string& appDir, int patienceMs);

  Outcome Result() const { return outcome_; }
  const std::string& Why() const { return why_; }

 private:
  Outcome Attempt(const std::string& appDir);

  std::unique_ptr<LockFile> folderLock_;
  std::unique_ptr<LockFile> userLock_;
  Outcome outcome_ = Outcome::AnotherRuns;
  std::string why_;
};

}  // namespace vx
