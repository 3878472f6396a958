#include "worker/install/staged_file_finisher.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "sys/text_rules.h"
#include "worker/pass_log.h"

namespace vx {

StagedFileFinisher::~StagedFileFinisher() {
  Wait();
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void StagedFileFinisher::HandOver(ReceivedFile file) {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return waiting_.size() < kMaxWaiting; });
    const bool allBusy = inProgress_.size() + waiting_.size() >= threads_.size();
    if (allBusy && threads_.size() < kMaxThreads) StartThread();
    if (threads_.empty()) {
      // Without any finishing thread the file is finished here, as it would be
      // without this class.
      lock.unlock();
      if (!Complete(file)) failed_ = true;
      return;
    }
    waiting_.push_back(std::move(file));
  }
  changed_.notify_all();
}

// A thread that cannot be started leaves the work to those running, or to
// the caller when there are none.
void StagedFileFinisher::StartThread() {
  try {
    threads_.emplace_back([this] { Run(); });
  } catch (const std::system_error&) {
  }
}

bool StagedFileFinisher::Wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return waiting_.empty() && inProgress_.empty(); });
  return !failed_.load();
}

void StagedFileFinisher::WaitUntilFinished(const std::string& partial) {
  const auto samePartial = [&partial](const std::string& other) {
    return SameNameIgnoringCase(other, partial);
  };
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] {
    return std::none_of(inProgress_.begin(), inProgress_.end(), samePartial) &&
           std::none_of(waiting_.begin(), waiting_.end(),
                        [&](const ReceivedFile& file) { return samePartial(file.Partial); });
  });
}

void StagedFileFinisher::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
    if (waiting_.empty()) return;
    ReceivedFile file = std::move(waiting_.front());
    waiting_.pop_front();
    inProgress_.push_back(file.Partial);
    lock.unlock();
    changed_.notify_all();
    if (!Complete(file)) failed_ = true;
    lock.lock();
    inProgress_.erase(std::find(inProgress_.begin(), inProgress_.end(), file.Partial));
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
