#pragma once
// Shared pieces of the worker tests: a temporary application folder with its
// Update and Backup folders, a host that records the facts the worker reports,
// and the parts of a run a pass takes.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/cancel_request.h"
#include "core/run_settings.h"
#include "net/http_client.h"
#include "net/request_limits.h"
#include "support/temp_folder.h"
#include "sys/file_time.h"
#include "worker/worker_host.h"
#include "worker/worker_state.h"

namespace vx::test {

// An application folder with its Update and Backup folders, in a temporary
// folder removed afterwards.
class TempAppDir {
 public:
  TempAppDir();

  // Ends in "\" as the program keeps it.
  const std::string& AppDir() const { return appDir_; }
  std::string Path(const std::string& relative) const { return appDir_ + relative; }
  void Write(const std::string& relative, const std::string& bytes, FileTime lastWrite = 0) const;
  std::optional<std::string> Read(const std::string& relative) const;
  bool Exists(const std::string& relative) const;
  // Every file name below the folder, relative, "\"-separated, sorted.
  std::vector<std::string> ListFiles() const;
  // Copies every file and folder of this one into `other` (which starts
  // empty but for its Update and Backup folders): what a process killed at
  // this instant would leave behind.
  void CopyTo(const TempAppDir& other) const;

 private:
  TempFolder folder_{"vxworker"};
  std::filesystem::path root_;
  std::string appDir_;
};

// The parts of one run as the program's composition root holds them: the
// settings a test fills, the worker's state the passes make, the cancel request.
struct WorkerRun {
  RunSettings Settings;
  WorkerState Work;
  CancelRequest Cancel;
};

// Records the worker's facts on the calling thread and calls the hooks so a
// test can act at a given point of the run. Every fact the window takes
// synchronously (a checked file, a reached entry) counts as one step.
class RecordingHost : public WorkerHost {
 public:
  // One EntryReached fact.
  struct Reach {
    std::size_t Index;
    bool PreviousFetched;
    bool operator==(const Reach& other) const {
      return Index == other.Index && PreviousFetched == other.PreviousFetched;
    }
  };

  void FileChecked(const CheckedFile& file) override;
  void EntryReached(std::size_t index, bool previousFetched) override;
  void ServerUnreachable() override;
  void ConnectionRefusedFor(net::HttpError cause) override;
  void ManifestRefused(ManifestProblem problem) override;
  void TransferBegin(std::int64_t expected) override;
  void TransferProgress(std::int64_t soFar) override;

  std::function<void(int stepIndex)> AfterStep;  // after the step has run
  std::function<void(std::int64_t soFar)> OnProgress;
  std::function<void(std::int64_t expected)> OnBegin;
  std::function<void()> OnStep;  // before the step runs; may throw

  int Steps = 0;
  int ConnectionFailures = 0;
  std::vector<net::HttpError> Refusals;
  std::vector<ManifestProblem> ManifestProblems;
  std::vector<CheckedFile> Checked;
  std::vector<Reach> Reached;
  std::vector<std::int64_t> Begins;
  std::vector<std::int64_t> Progress;

 private:
  void Step();
};

// Request limits short enough that a silent or dripping server fails a
// test's request within a second.
net::RequestLimits ShortLimits();

// A desk whose requests give up fast (ShortLimits), for tests against
// servers that stall, drip or die: its folder, its run, its host, its client.
struct ImpatientDesk {
  ImpatientDesk();
  TempAppDir dir;
  WorkerRun state;
  RecordingHost host;
  net::HttpClient http;
};

// A unique folder name for one test's files on a server.
std::string UniqueName(const std::string& prefix);

// A time given as local wall-clock values.
FileTime Local(int year, int month, int day, int hour, int minute, int second = 0);

// The entry as the check pass makes it for a newer server copy whose size
// the server gave.
UpdateEntry PendingEntry(const std::string& name, std::int64_t size, FileTime remoteDate);

// The entry as the download pass leaves it once the file is staged.
UpdateEntry DoneEntry(const std::string& name);

// The bytes the Pending entries announce: what the overall bar must cover.
std::int64_t PendingBytes(const std::vector<UpdateEntry>& entries);

// The rows a window makes of the reported facts: one per file not current.
std::vector<UpdateEntry> RowsFromFacts(const std::vector<CheckedFile>& checked);

// Every field of each entry as one line, for comparing lists of entries.
std::vector<std::string> Describe(const std::vector<UpdateEntry>& entries);

}  // namespace vx::test

#include <map>
#include <memory>

namespace vx::test {
class ScriptedServer;

// One canned answer of the scripted server. `Head` is sent as given (status
// line and headers, ending in the blank line); a GET also gets `Body`, cut
// after `SendBytes` bytes followed by a close when SendBytes is set.
struct CannedReply {
  std::string Head;
  std::string Body;
  std::optional<std::size_t> SendBytes;
};

// Reply head with the given extra header lines and, unless left out,
// a Content-Length for `body`.
CannedReply Reply(const std::string& body, const std::string& extraHeaders = "", bool withLength = true,
                  const std::string& status = "200 OK");

// A keep-alive loopback server answering request paths from a table ("/a.txt"
// -> reply); other paths get 404.
class CannedServer {
 public:
  explicit CannedServer(std::map<std::string, CannedReply> replies);
  ~CannedServer();
  std::string BaseUrl() const;
  // "HEAD /a.txt" style first words of every request, in order.
  std::vector<std::string> RequestLines() const;

 private:
  std::map<std::string, CannedReply> replies_;
  std::unique_ptr<ScriptedServer> server_;
};

}  // namespace vx::test
