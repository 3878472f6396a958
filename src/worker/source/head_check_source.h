#pragma once
// The per-file check: the server is asked for every name's time and size
// with HEAD, and its bytes are taken as it serves them. With mirrors the run
// asks the first server that answers a HEAD of the first name ("no such
// file" is an answer) and every other name there alone; the requests go
// ahead of the rows (net::HeadSeries). Once the server refuses a connection
// or a request times out, the names left are "no such file" without being
// asked; a name whose server does not resolve ends the run. The run's first
// HEAD carries the desk's report header (worker/desk_report_line.h).
#include <cstddef>
#include <optional>
#include <vector>

#include "worker/source/update_source.h"

namespace vx {

class HeadCheckSource final : public UpdateSource {
 public:
  HeadCheckSource(const RunSettings& settings, WorkerState& state, net::HttpClient& http)
      : settings_(settings), state_(state), http_(http) {}

  bool Open(CancelRequest& cancel, WorkerHost& host) override;
  bool CheckName(CheckedFile& file, CancelRequest& cancel, WorkerHost& host) override;
  void Close(const CancelRequest&, WorkerHost&) override {}
  void PrepareFetches(const std::vector<UpdateEntry>&) override {}
  std::optional<FetchPlan> PlanFetch(const UpdateEntry& entry) const override;

 private:
  net::HttpResult NextReply();

  const RunSettings& settings_;
  WorkerState& state_;
  net::HttpClient& http_;
  std::vector<std::size_t> asked_;  // the positions of the names asked, in list order
  // The chosen server's reply to the first name, not asked again.
  std::optional<net::HttpResult> firstAnswer_;
  std::optional<net::HeadSeries> heads_;
  bool serverDead_ = false;
};

}  // namespace vx
