#pragma once
// What the worker tells the window, as facts: a file was checked, the
// download pass reached an entry, a transfer started or moved, the server
// cannot be reached. The host only observes: it gets copies, keeps what it
// shows in its own model, and nothing it does reaches the worker's entries
// or anything else the worker reads. The window decides how to show the
// facts; all but the transfer reports return once the window has taken them,
// so what is shown keeps pace with the run. The window implements it for
// real; tests record the facts.
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "core/checked_file.h"
#include "core/manifest_problem.h"
#include "net/http_error.h"

namespace vx {

class WorkerHost {
 public:
  virtual ~WorkerHost() = default;

  // Called for every listed file, in list order.
  virtual void FileChecked(const CheckedFile& file) = 0;

  // The download pass has reached entry `index` of the run's entries, which
  // are one per checked file that is not current, in the order reported
  // (their count: past the last); `previousFetched` when the entry before it
  // was fetched into the staging folder and is now Done.
  virtual void EntryReached(std::size_t index, bool previousFetched) = 0;

  // The server's host name cannot be resolved. The window tells the user and
  // returns when the message has been dismissed.
  virtual void ServerUnreachable() = 0;

  // An https server or the proxy refused the connection for `cause` (a TLS
  // or certificate kind, or Proxy). The window names the cause and returns
  // when the message has been dismissed.
  virtual void ConnectionRefusedFor(net::HttpError cause) = 0;

  // In the signed manifest mode, nothing is updated in this run for
  // `problem`: the list was refused, or a fetched file differs from it. The
  // window names the cause and returns when the message has been dismissed.
  virtual void ManifestRefused(ManifestProblem problem) = 0;

  // A reply body transfer starts (expected bytes, 0 when unknown) and
  // progresses (bytes so far). Called per piece; these two may return before
  // the window has shown them.
  virtual void TransferBegin(std::int64_t expected) = 0;
  virtual void TransferProgress(std::int64_t soFar) = 0;

  // The server pushed back: the worker waits `wait` before asking once
  // more, unless the user cancels. Returns once the window has taken it; a
  // host that shows no such wait ignores it.
  virtual void ServerBusy(std::chrono::seconds wait) { (void)wait; }
};

}  // namespace vx
