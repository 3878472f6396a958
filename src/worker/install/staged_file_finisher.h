#pragma once
// Completes fetched files off the transfer's path. Flushing a file to disk
// costs more than fetching a small one, so each received file is handed
// over still open: a few finishing threads stamp it with the server's time,
// flush and close it and rename it onto its staged name while the next
// transfers run. More than one, because a flush mostly waits for the disk,
// and flushes waiting together are written together. Wait() returns once
// every file handed over is finished, so whoever installs after it finds
// every staged file complete and on disk, exactly as when each file was
// finished before the next was fetched.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sys/file_time.h"
#include "sys/files.h"

namespace vx {

struct ReceivedFile {
  OutputFile File;                // open, every byte written
  std::string Partial;            // where it was written
  std::string Staged;             // the name it is to have
  std::string Name;               // the listed name, for the run log
  std::optional<FileTime> Stamp;  // the last-write time to set, if any
};

class StagedFileFinisher {
 public:
  // At most this many files wait open; handing over one more waits for the
  // oldest, so a fast server cannot make the updater hold thousands of handles.
  static constexpr std::size_t kMaxWaiting = 32;
  // Finishing threads, started as files arrive while all are busy.
  static constexpr std::size_t kMaxThreads = 4;

  StagedFileFinisher() = default;
  ~StagedFileFinisher();  // finishes what was handed over
  StagedFileFinisher(const StagedFileFinisher&) = delete;
  StagedFileFinisher& operator=(const StagedFileFinisher&) = delete;

  void HandOver(ReceivedFile file);
  // True once any file handed over could not be put in place; cheap, so the
  // caller can stop fetching early.
  bool Failed() const { return failed_.load(); }
  // Waits until every file handed over is finished; true when each one is
  // on its staged name. A file that failed left no partial file behind.
  bool Wait();
  // Waits until no file handed over is still written under `partial`: the
  // same name can be fetched twice in one pass (listed in two folders), and
  // its partial file must be finished before it is opened again.
  void WaitUntilFinished(const std::string& partial);

 private:
  void StartThread();
  void Run();
  static bool Complete(ReceivedFile& file);

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<ReceivedFile> waiting_;
  std::vector<std::string> inProgress_;  // partial names taken from waiting_
  bool stopping_ = false;
  std::atomic<bool> failed_{false};
  std::vector<std::thread> threads_;
};

}  // namespace vx
