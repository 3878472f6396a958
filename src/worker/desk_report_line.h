#pragma once
// The desk's report as this run sends it and as the next run will: the
// header line composed from the settings, the accepted sequence, the
// machine identity and the record of the last run, and the record kept at
// the run's end (core/desk_report.h, core/desk_state.h).
#include <string>

#include "core/desk_report.h"
#include "core/run_settings.h"
#include "worker/worker_state.h"

namespace vx {

// "VxUpdate-Desk: ..." for the next list request or first HEAD, or "" when
// [SERVER] REPORT=off. Reads the staging folder's records; never fails.
std::string DeskReportLine(const RunSettings& settings);

// Records `outcome` for the next run's report, with the bucket of the
// list accepted in this run when it had a rollout line (none when it had
// none; the one recorded before when no list was accepted), and the list's
// sequence as the publication held when this desk follows the list's own
// files and the run ended current or installed. A record that cannot be
// written is no reason to fail the run.
void KeepRunOutcome(const RunSettings& settings, const WorkerState& state, DeskOutcome outcome);

}  // namespace vx
