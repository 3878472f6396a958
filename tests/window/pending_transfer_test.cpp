/*
 * Checks how transfer reports from a worker fold into one pending batch that the UI thread later
 * applies to a RunPresenter. Begin and Progress store the newest state and return true only when a
 * notification is due; ApplyTo empties the batch, and the report after it asks again. Expected
 * overall positions are the fixture's base of 1000 plus the bytes of the transfer. The last case
 * runs both sides on real threads.
 */
#include "window/pending_transfer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>

namespace vx {
namespace {

// Starts as after ShowCurrentFile for a second file: base 1000 on the overall bar.
struct SecondFile {
  SecondFile() {
    WindowModel& model = presenter.Model();
    model.OverallBar.Max = 100 + 5000;
    model.OverallBar.Position = 1000;
    model.BaseProgress = 1000;
  }
  // Declared before the presenter, which is built from it, so it is constructed first and
  // destroyed last.
  CancelRequest cancel;
  RunPresenter presenter{cancel};
};

TEST(PendingTransfer, OnlyTheFirstReportOfABatchAsksForANotification) {
  PendingTransfer pending;
  EXPECT_TRUE(pending.Begin(4000));
  EXPECT_FALSE(pending.Progress(100));
  EXPECT_FALSE(pending.Progress(200));
  SecondFile second;
  pending.ApplyTo(second.presenter);
  EXPECT_TRUE(pending.Progress(300)) << "after the UI thread took the batch, the next report notifies again";
}

TEST(PendingTransfer, FoldedReportsLeaveTheLatestState) {
  PendingTransfer pending;
  pending.Begin(4000);
  // Steps of 7 starting at 1 end at 3998, so the final 4000 needs its own report below.
  for (std::int64_t n = 1; n <= 4000; n += 7) pending.Progress(n);
  pending.Progress(4000);
  SecondFile second;
  WindowModel& model = second.presenter.Model();
  pending.ApplyTo(second.presenter);
  EXPECT_EQ(model.CurrentBar.Max, 4000);
  EXPECT_EQ(model.CurrentBar.Position, 4000);
  EXPECT_EQ(model.OverallBar.Position, 5000);
}

TEST(PendingTransfer, NewTransferWithoutProgressKeepsThePreviousFinalPosition) {
  PendingTransfer pending;
  pending.Begin(4000);
  pending.Progress(4000);
  pending.Begin(0);  // next transfer starts, nothing received yet
  SecondFile second;
  WindowModel& model = second.presenter.Model();
  pending.ApplyTo(second.presenter);
  // The current bar already belongs to the second transfer, while the overall bar keeps 1000 +
  // 4000 from the first.
  EXPECT_EQ(model.CurrentBar.Max, 0);
  EXPECT_EQ(model.CurrentBar.Position, 0);
  EXPECT_EQ(model.OverallBar.Position, 5000)
      << "the finished transfer's bytes still count on the overall bar";
}

TEST(PendingTransfer, NothingPendingChangesNothing) {
  PendingTransfer pending;
  SecondFile second;
  WindowModel& model = second.presenter.Model();
  // Values unlike an empty batch's zeros, so an ApplyTo that wrote anyway would show.
  model.CurrentBar = {300, 150};
  pending.ApplyTo(second.presenter);
  EXPECT_EQ(model.CurrentBar.Max, 300);
  EXPECT_EQ(model.CurrentBar.Position, 150);
  EXPECT_EQ(model.OverallBar.Position, 1000);
}

// A worker thread reporting as fast as it can while the UI side applies
// batches: every notification it asks for is answered, and the last applied
// state is the final position.
TEST(PendingTransfer, ConcurrentReportsEndAtTheFinalPosition) {
  PendingTransfer pending;
  std::atomic<int> notifications{0};
  std::atomic<bool> finished{false};
  constexpr std::int64_t kTotal = 200'000;
  std::thread worker([&] {
    if (pending.Begin(kTotal)) ++notifications;
    for (std::int64_t n = 1; n <= kTotal; ++n)
      if (pending.Progress(n)) ++notifications;
    // Set after the last report, so a UI loop that sees it knows that nothing more will come.
    finished = true;
  });
  SecondFile second;
  WindowModel& model = second.presenter.Model();
  int applied = 0;
  while (!finished) {
    pending.ApplyTo(second.presenter);
    ++applied;
    std::this_thread::yield();
  }
  worker.join();
  // The loop may end with reports still pending, so one more take is needed after the join.
  pending.ApplyTo(second.presenter);
  EXPECT_EQ(model.CurrentBar.Max, kTotal);
  EXPECT_EQ(model.CurrentBar.Position, kTotal);
  EXPECT_EQ(model.OverallBar.Position, 1000 + kTotal);
  // One notification can come before the first take and one after each take, hence the + 1.
  EXPECT_LE(notifications.load(), applied + 1) << "at most one notification per batch taken";
}

}  // namespace
}  // namespace vx
