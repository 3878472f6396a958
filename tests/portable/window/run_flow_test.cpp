/*
 * Checks the functions that change the window model during a run: transfer progress, the end of
 * the run, the cancel button and the wording of error texts. Each test fills a WindowModel, calls
 * the functions and reads the fields back, so no real window is needed. A transfer starts with
 * HTTPWorkBegin, and HTTPWork then reports the bytes so far, which are added to BaseProgress for
 * the overall bar.
 */
#include "window/run_flow.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "app/texts.h"

namespace vx {
namespace {

// The overall bar ends at 1200 + 3000 = 4200. Adding up the reports would give 1200 + 1000 + 3000
// = 5200.
TEST(RunFlowBars, TransferMovesCurrentBarAndOverallFromBase) {
  WindowModel model;
  model.PrgTotal.Max = 100 + 5000;
  model.PrgTotal.Position = 1200;
  model.BaseProgress = 1200;
  // Left over from an earlier file; HTTPWorkBegin must clear it.
  model.PrgCurrent.Position = 77;

  HTTPWorkBegin(model, 3000);
  EXPECT_EQ(model.PrgCurrent.Position, 0);
  EXPECT_EQ(model.PrgCurrent.Max, 3000);
  EXPECT_EQ(model.PrgTotal.Position, 1200) << "a starting transfer leaves the overall bar alone";

  HTTPWork(model, 1000);
  HTTPWork(model, 3000);
  EXPECT_EQ(model.PrgCurrent.Position, 3000);
  EXPECT_EQ(model.PrgTotal.Position, 4200) << "overall = base + bytes so far, not a running sum";
}

// A length of 0 stands for unknown. The position still follows the bytes received, so it may
// exceed the maximum.
TEST(RunFlowBars, UnknownLengthSetsCurrentMaximumToZero) {
  WindowModel model;
  HTTPWorkBegin(model, 0);
  EXPECT_EQ(model.PrgCurrent.Max, 0);
  HTTPWork(model, 512);
  EXPECT_EQ(model.PrgCurrent.Position, 512);
}

// The overall bar reaches 3,000,000,000 + 5,000,000,000, which no 32-bit field can hold, so sizes
// and positions must stay 64-bit throughout.
TEST(RunFlowBars, SizesPastTwoGigabytesKeepTheirValue) {
  WindowModel model;
  const std::int64_t big = 5'000'000'000;
  model.BaseProgress = 3'000'000'000;
  HTTPWorkBegin(model, big);
  HTTPWork(model, big);
  EXPECT_EQ(model.PrgCurrent.Max, big);
  EXPECT_EQ(model.PrgTotal.Position, 8'000'000'000);
}

TEST(RunFlowDone, FillsOverallBarEmptiesCurrentAndClearsFileName) {
  WindowModel model;
  // Every transfer done: the overall bar stands 100 below its maximum.
  model.PrgTotal.Max = 100 + 4096;
  // WorkerDone must add the last 100: 4096 + 100 = 4196.
  model.PrgTotal.Position = 4096;
  model.PrgCurrent.Max = 4096;
  model.PrgCurrent.Position = 4096;
  model.PrgCurrentFile = "A.DLL";
  model.PrgCurrentCount = "1 / 1";

  WorkerDone(model);
  EXPECT_EQ(model.PrgCurrent.Position, 0);
  EXPECT_EQ(model.PrgTotal.Position, 4196);
  EXPECT_EQ(model.PrgCurrentFile, "");
  EXPECT_EQ(model.PrgCurrentCount, "1 / 1") << "the counter keeps its last text";
}

// Relies on a new WindowModel starting with an overall maximum of 100.
TEST(RunFlowDone, NothingFetchedStillFillsTheInitialHundred) {
  WindowModel model;
  WorkerDone(model);
  EXPECT_EQ(model.PrgTotal.Max, 100);
  EXPECT_EQ(model.PrgTotal.Position, 100);
}

// A second click must leave the flag set and the comment visible, not switch them back.
TEST(RunFlowCancel, SetsAbortedShowsCommentAndIsRepeatable) {
  RunState state;
  WindowModel model;
  CancelButtonClick(state, model);
  EXPECT_TRUE(state.Aborted);
  EXPECT_TRUE(model.CommentVisible);
  CancelButtonClick(state, model);
  EXPECT_TRUE(state.Aborted);
  EXPECT_TRUE(model.CommentVisible);
}

// A "." is added only when the last byte is greater than "." (0x2E), so a text that ends in "."
// does not get a second one and an empty text stays empty. Where char is signed, bytes from 0x80
// up sort after "." only if they are compared as unsigned.
TEST(StandardErrorText, FullStopOnlyAfterBytesThatSortAfterDot) {
  const std::string korean = texts::kSelfUpdateScriptFailed;            // ends in "." already
  const std::string koreanNoDot = korean.substr(0, korean.size() - 1);  // ends in a trail byte
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"", ""},
      {"Access violation", "Access violation."},
      {"Done.", "Done."},
      {"trailing blank ", "trailing blank "},
      {"bang!", "bang!"},         // '!' (0x21) sorts before '.'
      {"dash-", "dash-"},         // '-' (0x2D) sorts before '.'
      {"slash/", "slash/."},      // '/' (0x2F) sorts after '.'
      {"number 7", "number 7."},  // digits sort after '.'
      {"(paren)", "(paren)"},     // ')' (0x29)
      {"colon:", "colon:."},      // ':' (0x3A)
      {korean, korean},
      {koreanNoDot, koreanNoDot + "."},
  };
  for (const auto& c : cases) EXPECT_EQ(StandardErrorText(c.in), c.out) << "input: " << c.in;
}

}  // namespace
}  // namespace vx
