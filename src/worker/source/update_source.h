#pragma once
// Where a run learns what to fetch and how to check what it fetched. The
// check pass asks the source for each name's row (size, time, whether the
// desk's copy is current); staging asks it how to fetch one entry: where
// from, at what size, and which bytes the transfer must deliver. The passes
// never ask which kind of source they have.
//
// Two kinds exist (MakeUpdateSource, worker/source/source_choice.h, picks
// one from the settings): the
// per-file check, which asks the server with a HEAD of every name and takes
// its word for the bytes; and the signed list, fetched and judged once,
// whose lines give every size, time and SHA-256, with rollout, patches and
// mirrors (worker/source/signed_list_source.h).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/cancel_request.h"
#include "core/checked_file.h"
#include "core/run_settings.h"
#include "core/update_entry.h"
#include "net/http_client.h"
#include "trust/manifest.h"
#include "worker/worker_host.h"
#include "worker/worker_state.h"

namespace vx {

// How to fetch one entry, as its source vouches for it.
struct FetchPlan {
  std::string Name;  // the entry's name
  // The size the body must have; none when the check could not learn it.
  std::optional<std::int64_t> ExpectedSize;
  // The signed list's line the bytes as served must match (size and
  // SHA-256); null for a file taken as the server has it.
  const ManifestEntry* Line = nullptr;
  // The file is its object, named by its SHA-256 (objects/<hex>), not its
  // own name.
  bool ByObject = false;
  // Every server holds the same bytes, so one that cannot serve them is
  // passed over for the next; otherwise only the server the check asked.
  bool AnyServer = false;

  // The URL of these bytes at the server folder `base`.
  std::string UrlAt(const std::string& base) const;
};

class UpdateSource {
 public:
  virtual ~UpdateSource() = default;

  // Before the rows: learns what the server holds. False when the run ends
  // here: the server's name does not resolve (the host has been told, and
  // the cancel requested).
  virtual bool Open(CancelRequest& cancel, WorkerHost& host) = 0;
  // The row of one name the desk may ask for (file.Name is set). False
  // when the row is not to be reported: the run has been cancelled.
  virtual bool CheckName(CheckedFile& file, CancelRequest& cancel, WorkerHost& host) = 0;
  // After the rows: tells the user once what kept the source from
  // answering, if anything did.
  virtual void Close(const CancelRequest& cancel, WorkerHost& host) = 0;

  // Between the check and the fetches, with the run's work.
  virtual void PrepareFetches(const std::vector<UpdateEntry>& toFetch) = 0;
  // How to fetch `entry`; none when the source does not vouch for it (its
  // bytes would not be trusted).
  virtual std::optional<FetchPlan> PlanFetch(const UpdateEntry& entry) const = 0;
};

}  // namespace vx
