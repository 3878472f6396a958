// The run's Application event: which runs write one, its ID per outcome
// word, its kind and what its text names.
#include "core/run_event.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

namespace vx {
namespace {

TEST(RunEvent, OneIdPerOutcomeWord) {
  for (std::size_t i = 0; i < std::size(kDeskOutcomeWords); ++i) {
    const auto outcome = ParseDeskOutcome(kDeskOutcomeWords[i]);
    ASSERT_TRUE(outcome) << kDeskOutcomeWords[i];
    EXPECT_EQ(RunEventId(*outcome), 1000 + i) << kDeskOutcomeWords[i];
  }
  EXPECT_EQ(RunEventId(DeskOutcome::Unreachable), 1004u);
  EXPECT_EQ(RunEventId(DeskOutcome::InstallFailed), 1012u);
}

TEST(RunEvent, WrittenForTroubleAndForEveryRunOnlyWhenAsked) {
  struct Case {
    const char* what;
    DeskOutcome outcome;
    bool hadError;
    bool everyRun;
    bool written;
    EventKind kind;
  };
  const Case cases[] = {
      {"clean run", DeskOutcome::Current, false, false, false, EventKind::Information},
      {"installed", DeskOutcome::Installed, false, false, false, EventKind::Information},
      {"cancelled by the user", DeskOutcome::Cancelled, false, false, false, EventKind::Information},
      {"clean run, EVENTLOG=all", DeskOutcome::Current, false, true, true, EventKind::Information},
      {"server unreachable", DeskOutcome::Unreachable, true, false, true, EventKind::Error},
      {"an error outcome without an ERROR line", DeskOutcome::BadSignature, false, false, true,
       EventKind::Error},
      {"no check, an ERROR line", DeskOutcome::None, true, false, true, EventKind::Error},
      {"installed, then the main program failed", DeskOutcome::Installed, true, false, true,
       EventKind::Error},
  };
  for (const Case& c : cases) {
    RunEnd end;
    end.Outcome = c.outcome;
    end.HadError = c.hadError;
    end.EveryRun = c.everyRun;
    const auto event = RunEventFor(end);
    ASSERT_EQ(event.has_value(), c.written) << c.what;
    if (!event) continue;
    EXPECT_EQ(event->Id, RunEventId(c.outcome)) << c.what;
    EXPECT_EQ(event->Kind, c.kind) << c.what;
  }
}

TEST(RunEvent, TextNamesProgramFolderWordAndFirstTrouble) {
  RunEnd end;
  end.Outcome = DeskOutcome::Unreachable;
  end.HadError = true;
  end.Program = "Sales";
  end.Folder = "C:\\Apps\\Sales\\";
  end.FirstTrouble = "ERROR check the server's host cannot be found";
  EXPECT_EQ(RunEventFor(end)->Text,
            "VxUpdate: Sales\r\nfolder: C:\\Apps\\Sales\\\r\nlast=unreachable\r\n"
            "ERROR check the server's host cannot be found");
}

}  // namespace
}  // namespace vx
