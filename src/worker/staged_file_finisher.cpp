#include "worker/staged_file_finisher.h"

#include <system_error>
#include <utility>

#include "worker/pass_log.h"

namespace vx {

StagedFileFinisher::~StagedFileFinisher() {
  Wait();
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void StagedFileFinisher::HandOver(ReceivedFile file) {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return waiting_.size() < kMaxWaiting; });
    if (!thread_.joinable() && !StartThread()) {
      // Without a second thread the file is finished here, as it would be
      // without this class.
      lock.unlock();
      if (!Complete(file)) failed_ = true;
      return;
    }
    waiting_.push_back(std::move(file));
  }
  changed_.notify_all();
}

bool StagedFileFinisher::StartThread() {
  try {
    thread_ = std::thread([this] { Run(); });
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

bool StagedFileFinisher::Wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return waiting_.empty() && !busy_; });
  return !failed_.load();
}

void StagedFileFinisher::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
    if (waiting_.empty()) return;
    ReceivedFile file = std::move(waiting_.front());
    waiting_.pop_front();
    busy_ = true;
    lock.unlock();
    changed_.notify_all();
    if (!Complete(file)) failed_ = true;
    lock.lock();
    busy_ = false;
    changed_.notify_all();
  }
}

// A rename never replaces a file, so an earlier staged copy goes first; the
// rename is tried before that lookup as most names are new in the folder.
bool StagedFileFinisher::Complete(ReceivedFile& file) {
  // The time goes on through the open handle, before the flush writes it out
  // with the data. A stamp that cannot be set does not fail the file.
  if (file.Stamp) file.File.SetLastWriteTime(*file.Stamp);
  bool placed = file.File.Close();
  if (placed && !RenameFile(file.Partial, file.Staged)) {
    placed = FileExists(file.Staged) && DeleteFileAt(file.Staged) && RenameFile(file.Partial, file.Staged);
  }
  if (placed) return true;
  LogNotStaged(file.Name, true);
  DeleteFileAt(file.Partial);
  return false;
}

}  // namespace vx
