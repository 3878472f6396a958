#include "app/single_instance_win.h"

#include <windows.h>

#include "core/app_paths.h"
#include "core/instance_name.h"
#include "sys/files.h"
#include "sys/temp_folder.h"

namespace vx {
namespace {

constexpr int kRetryMs = 250;

}  // namespace

SingleInstance::SingleInstance(const std::string& appDir, int patienceMs) {
  const ULONGLONG start = ::GetTickCount64();
  for (;;) {
    outcome_ = Attempt(appDir);
    if (outcome_ != Outcome::AnotherRuns) return;
    if (::GetTickCount64() - start + kRetryMs > static_cast<ULONGLONG>(patienceMs)) return;
    ::Sleep(kRetryMs);
  }
}

SingleInstance::Outcome SingleInstance::Attempt(const std::string& appDir) {
  folderLock_.reset();
  userLock_.reset();
  why_.clear();
  // The staging folder is made here when missing, as the run would make it
  // anyway; in a folder the user cannot write this makes nothing.
  CreateFolders(paths::StagingFolder(appDir));
  folderLock_ = std::make_unique<LockFile>(paths::InstanceLock(appDir));
  switch (folderLock_->Outcome()) {
    case LockFile::State::Held:
      return Outcome::Run;
    case LockFile::State::HeldElsewhere:
      return Outcome::AnotherRuns;
    case LockFile::State::NotTaken:
      break;
  }
  why_ = folderLock_->Why();
  folderLock_.reset();
  // Without the folder's lock two such runs could meet, which is harmless
  // as neither stores anything; the user's own lock only keeps one user's
  // double start from starting the main program twice. A lock of the
  // user's that cannot be taken either stops nothing.
  const std::string temp = UserTempFolder();
  if (!temp.empty()) {
    userLock_ = std::make_unique<LockFile>(temp + UserLockFileName(appDir));
    if (userLock_->Outcome() == LockFile::State::HeldElsewhere) return Outcome::AnotherRuns;
  }
  return Outcome::RunStoringNothing;
}

}  // namespace vx
