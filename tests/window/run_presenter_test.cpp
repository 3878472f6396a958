/*
 * Drives a RunPresenter through the calls of a run and reads back the WindowModel it fills,
 * without a real window. AddCheckedFile builds the rows and raises the overall maximum, ReachEntry
 * moves the display and fixes the base, and the transfer calls place both bars from that base
 * until RunEnded fills the overall one. Several cases write model fields directly to start in the
 * middle of a run. The final case covers StandardErrorText, which needs no presenter.
 */
#include "window/run_presenter.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/texts.h"

namespace vx {
namespace {

// Builds a check result as AddCheckedFile receives it. TransferSize keeps its default, so the
// remote size is what counts on the overall bar unless a case sets it.
CheckedFile Checked(const std::string& name, std::int64_t size, CheckOutcome outcome) {
  CheckedFile file;
  file.Name = name;
  file.Outcome = outcome;
  file.RemoteSize = size;
  // The 45 seconds and the extra 1234 units are there to be dropped: the row is expected to hold
  // 10:20:00 exactly.
  file.RemoteDate = CivilToFileTime({2024, 6, 1, 10, 20, 45}) + 1234;
  return file;
}
constexpr CheckOutcome kNewer = CheckOutcome::Newer;
constexpr CheckOutcome kMissing = CheckOutcome::MissingOnServer;
constexpr CheckOutcome kCurrent = CheckOutcome::Current;

TEST(RunPresenterRows, AppendsEntriesAndRaisesTheOverallBar) {
  CancelRequest cancel;
  RunPresenter presenter(cancel);
  WindowModel& model = presenter.Model();
  presenter.AddCheckedFile(Checked("sub\\A.dll", 1000, kNewer));
  EXPECT_EQ(model.CurrentCounter, "0 / 1");
  presenter.AddCheckedFile(Checked("b.ini", 0, kCurrent));  // current: no row
  EXPECT_EQ(model.CurrentCounter, "0 / 1");
  presenter.AddCheckedFile(Checked("c.exe", 0, kMissing));
  presenter.AddCheckedFile(Checked("d:D.txt", 3'000'000'000LL, kNewer));  // past 2 GiB
  EXPECT_EQ(model.CurrentCounter, "0 / 3");

  ASSERT_EQ(presenter.Model().Rows.size(), 3u);
  // The row's name loses its folder or drive part: sub\A.dll becomes A.dll, and d:D.txt becomes
  // D.txt in the third row.
  EXPECT_EQ(presenter.Model().Rows[0].Name, "A.dll");
  EXPECT_EQ(presenter.Model().Rows[0].State, EntryState::Pending);
  EXPECT_EQ(presenter.Model().Rows[0].RemoteDate, CivilToFileTime({2024, 6, 1, 10, 20, 0}));
  EXPECT_EQ(presenter.Model().Rows[1].Name, "c.exe");
  // A file missing on the server still gets a row and counts in "0 / 3", but starts as Skipped
  // because there is nothing to fetch.
  EXPECT_EQ(presenter.Model().Rows[1].State, EntryState::Skipped);
  EXPECT_EQ(presenter.Model().Rows[1].StatusText, texts::kStatusNoFile);
  EXPECT_EQ(presenter.Model().Rows[2].Name, "D.txt");
  EXPECT_EQ(presenter.Model().Rows[2].RemoteSize, 3'000'000'000LL);
  // The maximum starts at 100 and grows by each size to fetch, here to 3,000,001,100. A 32-bit
  // total could not hold this as a signed value.
  EXPECT_EQ(model.OverallBar.Max, 100 + 1000 + 3'000'000'000LL);
}

// A file that travels as a patch adds the patch's bytes to the overall
// bar, while its row keeps the file's size.
TEST(RunPresenterRows, APatchCountsItsOwnBytesOnTheOverallBar) {
  CancelRequest cancel;
  RunPresenter presenter(cancel);
  CheckedFile patched = Checked("a.dll", 5'000'000, kNewer);
  // Set on the first file only, so both paths meet in one total: 40,000 from the patch and b.dll's
  // plain size of 1000 give 41,100 with the initial 100.
  patched.TransferSize = 40'000;
  presenter.AddCheckedFile(patched);
  presenter.AddCheckedFile(Checked("b.dll", 1000, kNewer));
  EXPECT_EQ(presenter.Model().Rows[0].RemoteSize, 5'000'000);
  EXPECT_EQ(presenter.Model().OverallBar.Max, 100 + 40'000 + 1000);
}

// Sizes come from what servers announce: ten of the largest a reply may
// carry would pass the 64-bit range, and the total stops at the top instead.
TEST(RunPresenterRows, TotalsSaturateInsteadOfWrapping) {
  CancelRequest cancel;
  RunPresenter presenter(cancel);
  WindowModel& model = presenter.Model();
  constexpr std::int64_t kHuge = 999'999'999'999'999'999;
  constexpr std::int64_t kTop = std::numeric_limits<std::int64_t>::max();
  // Nine of these sizes plus the initial 100 still fit below about 9.22e18; the tenth addition is
  // the one that must stop at the top.
  for (int i = 0; i < 10; ++i) presenter.AddCheckedFile(Checked("f" + std::to_string(i), kHuge, kNewer));
  EXPECT_EQ(model.OverallBar.Max, kTop);
  presenter.ReachEntry(0, false);
  presenter.TransferBegins(kHuge);
  // Written after ReachEntry, which would replace it with the current overall position. Only 5
  // remains up to the top, so adding kHuge would overflow unless the sum is clamped.
  model.BaseProgress = kTop - 5;
  presenter.TransferProgresses(kHuge);
  EXPECT_EQ(model.OverallBar.Position, kTop);
  presenter.RunEnded();
  // The end of the run must not add anything to a bar that is already at the largest value.
  EXPECT_EQ(model.OverallBar.Position, model.OverallBar.Max);
}

// What the window shows after one entry is reached. The counter counts from 1 while the selected
// row counts from 0, so index 2 of four gives "3 / 4" and row 2.
struct ShowExpectation {
  const char* Label;
  const char* Counter;
  int Selected;
};

TEST(RunPresenterReach, WalksTheListIncludingSkippedEntries) {
  CancelRequest cancel;
  RunPresenter presenter(cancel);
  WindowModel& model = presenter.Model();
  presenter.AddCheckedFile(Checked("a.dll", 10, kNewer));
  presenter.AddCheckedFile(Checked("b.dll", 0, kMissing));
  presenter.AddCheckedFile(Checked("c.dll", 20, kNewer));
  presenter.AddCheckedFile(Checked("d.dll", 0, kMissing));

  const ShowExpectation expected[] = {
      {"a.dll", "1 / 4", 0}, {"b.dll", "2 / 4", 1}, {"c.dll", "3 / 4", 2}, {"d.dll", "4 / 4", 3}};
  for (int k = 0; k < 4; ++k) {
    model.OverallBar.Position = 1000 * k;  // as transfer progress left it
    presenter.ReachEntry(k, true);
    EXPECT_EQ(model.CurrentFileName, expected[k].Label);
    EXPECT_EQ(model.CurrentCounter, expected[k].Counter);
    EXPECT_EQ(model.SelectedRow, expected[k].Selected);
    // Reaching an entry takes the overall position found at that moment as the new base, so for k
    // = 2 both are 2000.
    EXPECT_EQ(model.BaseProgress, 1000 * k);
  }
  // The extra step after the last index: the display stays, nothing else moves.
  presenter.ReachEntry(4, true);
  EXPECT_EQ(model.CurrentFileName, "d.dll");
  EXPECT_EQ(model.SelectedRow, 3);

  // Each call passed true for the entry before it, also after b.dll and d.dll. Their rows stay
  // Skipped all the same, since only a pending row turns into Done.
  const EntryState states[] = {EntryState::Done, EntryState::Skipped, EntryState::Done, EntryState::Skipped};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(presenter.Model().Rows[k].State, states[k]) << k;
  EXPECT_EQ(presenter.Model().Rows[0].StatusText, texts::kStatusDone);
  EXPECT_EQ(presenter.Model().Rows[1].StatusText, texts::kStatusNoFile);
}

// The facts the download pass reports over a list with skipped entries in
// the middle and at the end: each entry reached, the fetched one before it
// named, and one more reach past the last.
TEST(RunPresenterReach, DownloadFactsMoveOverSkippedEntriesInTheMiddleAndAtTheEnd) {
  CancelRequest cancel;
  RunPresenter presenter(cancel);
  WindowModel& model = presenter.Model();
  presenter.AddCheckedFile(Checked("a.dll", 4, kNewer));
  presenter.AddCheckedFile(Checked("b.dll", 0, kMissing));
  presenter.AddCheckedFile(Checked("c.dll", 2, kNewer));
  presenter.AddCheckedFile(Checked("d.dll", 0, kMissing));
  // 100 to start with, then 4 for a.dll and 2 for c.dll.
  EXPECT_EQ(model.OverallBar.Max, 106);
  // One snapshot of the display per reported fact. The defaulted comparison lets the whole walk be
  // checked as a single vector.
  struct Shown {
    std::string File;
    std::string Counter;
    int Selected;
    std::int64_t Base;
    bool operator==(const Shown&) const = default;
  };
  // Pairs of the index reached and whether the entry before it was fetched. {1, true} completes
  // row 0, {2, false} leaves the skipped row 1 alone, and {4, false} is the step past the end.
  const std::pair<std::size_t, bool> facts[] = {{0, false}, {1, true}, {2, false}, {3, true}, {4, false}};
  std::vector<Shown> shown;
  for (const auto& [index, previousFetched] : facts) {
    presenter.ReachEntry(index, previousFetched);
    shown.push_back({model.CurrentFileName, model.CurrentCounter, model.SelectedRow, model.BaseProgress});
    model.OverallBar.Position += 1000;  // as the window's progress would move it
  }
  // The bar moves by 1000 after each snapshot, so the bases run 0, 1000, 2000, 3000. At the fifth
  // fact the bar stands at 4000, yet the base is still 3000: a reach past the last entry takes no
  // new base.
  const std::vector<Shown> expected = {{"a.dll", "1 / 4", 0, 0},
                                       {"b.dll", "2 / 4", 1, 1000},
                                       {"c.dll", "3 / 4", 2, 2000},
                                       {"d.dll", "4 / 4", 3, 3000},
                                       {"d.dll", "4 / 4", 3, 3000}};
  EXPECT_EQ(shown, expected);
  const EntryState states[] = {EntryState::Done, EntryState::Skipped, EntryState::Done, EntryState::Skipped};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(model.Rows[k].State, states[k]) << k;
  EXPECT_EQ(model.Rows[1].StatusText, texts::kStatusNoFile);
}

TEST(RunPresenterReach, ExtraStepMarksTheLastPendingEntryDone) {
  CancelRequest cancel;
  RunPresenter presenter(cancel);
  presenter.AddCheckedFile(Checked("a.dll", 10, kNewer));
  presenter.AddCheckedFile(Checked("b.dll", 10, kNewer));
  presenter.ReachEntry(1, true);
  // Reaching an entry does not complete it. Its row turns Done with the next reach that reports it
  // as fetched, which for the last entry is the step to index 2, one past the end.
  EXPECT_EQ(presenter.Model().Rows[1].State, EntryState::Pending);
  presenter.ReachEntry(2, true);
  EXPECT_EQ(presenter.Model().Rows[1].State, EntryState::Done);
  EXPECT_EQ(presenter.Model().Rows[1].StatusText, texts::kStatusDone);
}

TEST(RunPresenterBars, TransferMovesCurrentBarAndOverallFromBase) {
  CancelRequest cancel;
  RunPresenter presenter(cancel);
  WindowModel& model = presenter.Model();
  model.OverallBar.Max = 100 + 5000;
  model.OverallBar.Position = 1200;
  model.BaseProgress = 1200;
  // A leftover from an earlier transfer, which TransferBegins has to clear.
  model.CurrentBar.Position = 77;

  presenter.TransferBegins(3000);
  EXPECT_EQ(model.CurrentBar.Position, 0);
  EXPECT_EQ(model.CurrentBar.Max, 3000);
  EXPECT_EQ(model.OverallBar.Position, 1200) << "a starting transfer leaves the overall bar alone";

  // Reports carry the total so far, not the bytes since the last one. The second therefore gives
  // 1200 + 3000 = 4200, where adding both reports up would give 5200.
  presenter.TransferProgresses(1000);
  presenter.TransferProgresses(3000);
  EXPECT_EQ(model.CurrentBar.Position, 3000);
  EXPECT_EQ(model.OverallBar.Position, 4200) << "overall = base + bytes so far, not a running sum";
}

TEST(RunPresenterBars, UnknownLengthSetsCurrentMaximumToZero) {
  CancelRequest cancel;
  RunPresenter presenter(cancel);
  WindowModel& model = presenter.Model();
  presenter.TransferBegins(0);
  EXPECT_EQ(model.CurrentBar.Max, 0);
  // With the length unknown the maximum stays 0, but the position still follows the bytes received
  // and is not held down to that maximum.
  presenter.TransferProgresses(512);
  EXPECT_EQ(model.CurrentBar.Position, 512);
}

TEST(RunPresenterBars, SizesPastTwoGigabytesKeepTheirValue) {
  CancelRequest cancel;
  RunPresenter presenter(cancel);
  WindowModel& model = presenter.Model();
  // Both the size and the base are beyond the signed 32-bit range, so narrowing either one would
  // change the results. The overall maximum is still the initial 100 here: the position is base
  // plus bytes and is not cut to the maximum.
  const std::int64_t big = 5'000'000'000;
  model.BaseProgress = 3'000'000'000;
  presenter.TransferBegins(big);
  presenter.TransferProgresses(big);
  EXPECT_EQ(model.CurrentBar.Max, big);
  EXPECT_EQ(model.OverallBar.Position, 8'000'000'000);
}

// A push-back's wait shows in the current-file label until the transfer it
// held up begins, the pass moves on, or the run ends.
TEST(RunPresenterBusy, ServerBusyShowsUntilTheNextTransferEntryOrEnd) {
  // The lambdas capture nothing, so they convert to plain function pointers. The "entry" step
  // reaches index 1 in a list of one, which shows that even the step past the end clears the wait.
  const std::vector<std::pair<const char*, void (*)(RunPresenter&)>> clearedBy = {
      {"transfer", [](RunPresenter& p) { p.TransferBegins(10); }},
      {"entry", [](RunPresenter& p) { p.ReachEntry(1, false); }},
      {"end", [](RunPresenter& p) { p.RunEnded(); }},
  };
  for (const auto& [what, step] : clearedBy) {
    // A fresh presenter for each step, so that a flag cleared by one step cannot pass for the work
    // of the next.
    CancelRequest cancel;
    RunPresenter presenter(cancel);
    presenter.AddCheckedFile(Checked("a.dll", 10, kNewer));
    presenter.ServerBusy();
    EXPECT_TRUE(presenter.Model().ServerBusy) << what;
    step(presenter);
    EXPECT_FALSE(presenter.Model().ServerBusy) << what;
  }
}

TEST(RunPresenterEnd, FillsOverallBarEmptiesCurrentAndClearsFileName) {
  CancelRequest cancel;
  RunPresenter presenter(cancel);
  WindowModel& model = presenter.Model();
  // Every transfer done: the overall bar stands 100 below its maximum.
  model.OverallBar.Max = 100 + 4096;
  model.OverallBar.Position = 4096;
  model.CurrentBar.Max = 4096;
  model.CurrentBar.Position = 4096;
  model.CurrentFileName = "A.DLL";
  model.CurrentCounter = "1 / 1";

  // Transfers alone leave the initial 100 open; ending the run closes that gap by moving 4096 to
  // 4196, and the current bar goes back to 0.
  presenter.RunEnded();
  EXPECT_EQ(model.CurrentBar.Position, 0);
  EXPECT_EQ(model.OverallBar.Position, 4196);
  EXPECT_EQ(model.CurrentFileName, "");
  EXPECT_EQ(model.CurrentCounter, "1 / 1") << "the counter keeps its last text";
}

TEST(RunPresenterEnd, NothingFetchedStillFillsTheInitialHundred) {
  CancelRequest cancel;
  RunPresenter presenter(cancel);
  WindowModel& model = presenter.Model();
  // With no rows and no transfers the maximum is still its starting value, so the bar ends full
  // instead of standing at 0.
  presenter.RunEnded();
  EXPECT_EQ(model.OverallBar.Max, 100);
  EXPECT_EQ(model.OverallBar.Position, 100);
}

TEST(RunPresenterCancel, SetsAbortedShowsCommentAndIsRepeatable) {
  CancelRequest cancel;
  RunPresenter presenter(cancel);
  WindowModel& model = presenter.Model();
  presenter.CancelRequested();
  // The presenter works on the very object passed to its constructor, so the request is visible
  // here without asking the presenter.
  EXPECT_TRUE(cancel.Requested());
  EXPECT_TRUE(model.CommentVisible);
  presenter.CancelRequested();
  EXPECT_TRUE(cancel.Requested());
  EXPECT_TRUE(model.CommentVisible);
}

// A full stop is added when the last byte is greater than '.' (0x2E). Empty text has no last byte
// and stays empty, and a blank (0x20) is below the dot, so that text stays as it is.
TEST(StandardErrorText, FullStopOnlyAfterBytesThatSortAfterDot) {
  const std::string korean = texts::kSelfUpdateScriptFailed.Text();     // ends in "." already
  // Bytes must compare as unsigned values here: as a signed char, a byte of 0x80 or more would be
  // negative, sort before the dot and get no full stop.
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
