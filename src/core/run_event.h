#pragma once
// The run's one Application event (source "VxUpdate"), for the monitoring
// that reads the Event Log. A run that ends in trouble (an outcome the
// census counts as an error, or any ERROR line in the run log) writes one
// event; a clean run writes none unless [PROGRAM] EVENTLOG=all. The event ID
// names the run's outcome: 1000 plus the place of its census word in
// kDeskOutcomeWords (core/desk_report.h), so 1000 "none" (no check was
// made), 1001 "current", ... 1012 "install-failed"; docs/run-log.md lists
// them. The text names the program, its folder, the word and the run's
// first ERROR (else WARN) line.
#include <cstdint>
#include <optional>
#include <string>

#include "core/desk_report.h"
#include "sys/event_log.h"

namespace vx {

inline constexpr char kEventSourceName[] = "VxUpdate";
inline constexpr std::uint32_t kFirstRunEventId = 1000;

std::uint32_t RunEventId(DeskOutcome outcome);

struct RunEvent {
  EventKind Kind = EventKind::Information;
  std::uint32_t Id = kFirstRunEventId;
  std::string Text;  // UTF-8
};

// What the run ended as, for the event.
struct RunEnd {
  DeskOutcome Outcome = DeskOutcome::None;
  bool HadError = false;     // an ERROR line in the run log
  std::string FirstTrouble;  // the first ERROR, else WARN, line (UTF-8)
  std::string Program;       // the caption (PROGRAMNAME), ANSI code page
  std::string Folder;        // the application folder, ANSI code page
  bool EveryRun = false;     // [PROGRAM] EVENTLOG=all
};

// The event a run writes, or nullopt for a clean run without EVENTLOG=all.
std::optional<RunEvent> RunEventFor(const RunEnd& end);

// The worker's outcome of this run, kept for the event (a run without a
// check keeps None).
void NoteRunOutcome(DeskOutcome outcome);
DeskOutcome NotedRunOutcome();

}  // namespace vx
