/*
 * Turns the way a run ended into at most one event: the outcome is noted during the run and read
 * back at its end, and RunEventFor decides whether and how it is reported.
 */
#include "core/run_event.h"

#include <atomic>
#include <iterator>

#include "sys/utf8.h"

namespace vx {
namespace {

std::atomic<DeskOutcome> g_outcome{DeskOutcome::None};

}  // namespace

std::uint32_t RunEventId(DeskOutcome outcome) {
  static_assert(std::size(kDeskOutcomeWords) < 100, "the IDs of the run's events are 1000 to 1099");
  return kFirstRunEventId + static_cast<std::uint32_t>(outcome);
}

std::optional<RunEvent> RunEventFor(const RunEnd& end) {
  const bool trouble = IsDeskError(end.Outcome) || end.HadError;
  if (!trouble && !end.EveryRun) return std::nullopt;
  RunEvent event;
  event.Id = RunEventId(end.Outcome);
  event.Kind = trouble ? EventKind::Error : EventKind::Information;
  // Program and Folder come in the ANSI code page and are converted here; FirstTrouble is UTF-8
  // already and is joined as it is.
  event.Text = "VxUpdate: " + Utf8FromAnsi(end.Program) + "\r\nfolder: " + Utf8FromAnsi(end.Folder) +
               "\r\nlast=" + to_string(end.Outcome) + "\r\n" +
               (end.FirstTrouble.empty() ? std::string("no ERROR or WARN line") : end.FirstTrouble);
  return event;
}

void NoteRunOutcome(DeskOutcome outcome) { g_outcome.store(outcome); }
DeskOutcome NotedRunOutcome() { return g_outcome.load(); }

}  // namespace vx
