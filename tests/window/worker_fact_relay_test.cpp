/*
 * Covers the relay between a worker thread and a window that may not exist yet. Facts reported
 * early are kept until Attach passes them to a WorkerHost; a fact that must be seen also holds the
 * worker until then. Meanwhile WaitForReason tells the starting thread whether a window is wanted,
 * the worker has ended or the deadline has passed. OrderedHost plays the window and writes all
 * kinds of facts into one list.
 */
#include "window/worker_fact_relay.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace vx {
namespace {

using namespace std::chrono_literals;
using Wake = WorkerFactRelay::Wake;

// Records every fact in one sequence, so the order across kinds shows.
class OrderedHost final : public WorkerHost {
 public:
  void FileChecked(const CheckedFile& file) override { Add("checked " + file.Name); }
  void EntryReached(std::size_t index, bool previousFetched) override {
    Add("reached " + std::to_string(index) + (previousFetched ? " after fetch" : ""));
  }
  void ServerUnreachable() override { Add("box unreachable"); }
  // The reason is left out of the text, so these entries prove that a refusal arrived and in which
  // place, not which error it carried.
  void ConnectionRefusedFor(net::HttpError) override { Add("box refused"); }
  void ManifestRefused(ManifestProblem) override { Add("box list"); }
  void TransferBegin(std::int64_t expected) override { Add("begin " + std::to_string(expected)); }
  void TransferProgress(std::int64_t soFar) override { Add("progress " + std::to_string(soFar)); }

  std::vector<std::string> Facts() {
    // Facts can come from the worker's thread while the test reads, so a copy is returned under
    // the lock.
    std::lock_guard<std::mutex> guard(lock_);
    return facts_;
  }

 private:
  void Add(std::string fact) {
    std::lock_guard<std::mutex> guard(lock_);
    facts_.push_back(std::move(fact));
  }
  std::mutex lock_;
  std::vector<std::string> facts_;
};

// The outcome decides how the relay treats the file: Newer asks for a window and holds the worker,
// while Current and MissingOnServer are kept and the worker goes on.
CheckedFile File(const std::string& name, CheckOutcome outcome) {
  CheckedFile file;
  file.Name = name;
  file.Outcome = outcome;
  file.RemoteSize = 10;
  file.RemoteSizeKnown = true;
  return file;
}

std::chrono::steady_clock::time_point In(std::chrono::milliseconds delay) {
  return std::chrono::steady_clock::now() + delay;
}

TEST(WorkerFactRelay, ANewWindowGetsEveryEarlierFactInOrderThenTheLaterOnesDirectly) {
  WorkerFactRelay relay;
  // What a signed check reports before its rows: the list's own transfer.
  relay.TransferBegin(300);
  // Everything up to Attach runs on this one thread, so none of these facts may hold its caller,
  // or the test would never get to attach a window.
  relay.TransferProgress(100);
  relay.TransferProgress(300);
  relay.FileChecked(File("a.dll", CheckOutcome::Current));
  relay.FileChecked(File("b.dll", CheckOutcome::MissingOnServer));
  relay.EntryReached(0, false);
  relay.EntryReached(1, false);

  OrderedHost window;
  relay.Attach(window, {});
  relay.TransferProgress(5);
  relay.FileChecked(File("c.dll", CheckOutcome::Newer));
  // Progress reports kept while no window was there come down to the last
  // of each run of them; once attached, every one passes.
  EXPECT_EQ(window.Facts(),
            (std::vector<std::string>{"begin 300", "progress 300", "checked a.dll", "checked b.dll",
                                      "reached 0", "reached 1", "progress 5", "checked c.dll"}));
}

TEST(WorkerFactRelay, NothingToShowLetsTheWorkerEndWithoutAWindow) {
  WorkerFactRelay relay;
  std::thread worker([&] {
    relay.FileChecked(File("a.dll", CheckOutcome::Current));
    relay.FileChecked(File("gone.dll", CheckOutcome::MissingOnServer));
    relay.EntryReached(0, false);
    relay.WorkerEnded();
  });
  // The 20 seconds are only an upper limit; the wait returns as soon as the worker reports its
  // end.
  EXPECT_EQ(relay.WaitForReason(In(20s)), Wake::WorkerEnded);
  worker.join();
  EXPECT_FALSE(relay.Attached());
}

TEST(WorkerFactRelay, AQuietWorkerThatRunsLongPassesTheDeadline) {
  WorkerFactRelay relay;
  relay.FileChecked(File("a.dll", CheckOutcome::Current));
  // Taken before the deadline is computed, so the time measured afterwards cannot come out below
  // 50 ms unless the wait returned early.
  const auto began = std::chrono::steady_clock::now();
  EXPECT_EQ(relay.WaitForReason(In(50ms)), Wake::DeadlinePassed);
  EXPECT_GE(std::chrono::steady_clock::now() - began, 50ms);
  relay.WorkerEnded();
  // This deadline is already due when the call is made, yet the answer is WorkerEnded: a known end
  // goes before a passed deadline.
  EXPECT_EQ(relay.WaitForReason(In(0ms)), Wake::WorkerEnded);
}

// Each fact that must be seen holds the worker until a window has attached,
// and reaches that window after everything reported before it.
TEST(WorkerFactRelay, AFactThatMustBeSeenWaitsForTheWindow) {
  struct Case {
    const char* what;
    std::function<void(WorkerHost&)> report;
    std::string shown;
  } cases[] = {
      {"file to fetch", [](WorkerHost& h) { h.FileChecked(File("new.dll", CheckOutcome::Newer)); },
       "checked new.dll"},
      {"server unreachable", [](WorkerHost& h) { h.ServerUnreachable(); }, "box unreachable"},
      {"connection refused", [](WorkerHost& h) { h.ConnectionRefusedFor(net::HttpError::CertificateName); },
       "box refused"},
      {"signed list refused", [](WorkerHost& h) { h.ManifestRefused(ManifestProblem::Expired); }, "box list"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    WorkerFactRelay relay;
    std::atomic<bool> returned{false};
    std::thread worker([&] {
      // Kept without holding the worker. It has to reach the window ahead of the fact that asked
      // for it.
      relay.FileChecked(File("old.dll", CheckOutcome::MissingOnServer));
      test.report(relay);
      returned = true;
      relay.WorkerEnded();
    });
    ASSERT_EQ(relay.WaitForReason(In(20s)), Wake::WindowWanted);
    // Gives a worker that was not held the time to set the flag. A relay that does hold it passes
    // however long this takes.
    std::this_thread::sleep_for(30ms);
    EXPECT_FALSE(returned) << "the worker goes on only once the window is there";

    OrderedHost window;
    std::promise<void> ended;
    // The end is told on the worker's thread here, since it comes after the attach. The promise
    // carries it back to this thread with a limit on the waiting.
    relay.Attach(window, [&] { ended.set_value(); });
    EXPECT_EQ(ended.get_future().wait_for(20s), std::future_status::ready);
    worker.join();
    EXPECT_EQ(window.Facts(), (std::vector<std::string>{"checked old.dll", test.shown}));
  }
}

TEST(WorkerFactRelay, TheWindowLearnsOfTheEndOnceWhetherItCameBeforeOrAfter) {
  {
    WorkerFactRelay relay;
    relay.WorkerEnded();
    OrderedHost window;
    // A plain int is enough because Attach itself makes the call, on this thread. In the second
    // half the call comes from another thread, so the counter there is atomic.
    int told = 0;
    relay.Attach(window, [&] { ++told; });
    EXPECT_EQ(told, 1) << "ended before the window: told at once";
  }
  {
    WorkerFactRelay relay;
    OrderedHost window;
    std::atomic<int> told{0};
    relay.Attach(window, [&] { ++told; });
    EXPECT_EQ(told, 0);
    // Joined at once, so the call has been made or missed by the time the count is read.
    std::thread([&] { relay.WorkerEnded(); }).join();
    EXPECT_EQ(told, 1);
  }
}

// The worker reporting while the window catches up: every fact reaches the
// window exactly once and in the order reported.
TEST(WorkerFactRelay, FactsRacingTheAttachArriveOnceAndInOrder) {
  for (int round = 0; round < 20; ++round) {
    WorkerFactRelay relay;
    std::thread worker([&] {
      // These files are current, so the worker never waits for the window and may even be finished
      // before it attaches.
      for (int i = 0; i < 200; ++i) relay.FileChecked(File("f" + std::to_string(i), CheckOutcome::Current));
      relay.WorkerEnded();
    });
    // The delay grows from 0 to 950 microseconds over the rounds, so the attach meets the worker
    // at different points of its 200 reports.
    std::this_thread::sleep_for(std::chrono::microseconds(round * 50));
    OrderedHost window;
    std::promise<void> ended;
    relay.Attach(window, [&] { ended.set_value(); });
    ASSERT_EQ(ended.get_future().wait_for(20s), std::future_status::ready);
    worker.join();
    const std::vector<std::string> facts = window.Facts();
    // Checked first, so that the indexes below stay in range. With 200 distinct names, the right
    // count and the right name at each place rule out both lost and repeated facts.
    ASSERT_EQ(facts.size(), 200u);
    for (int i = 0; i < 200; ++i) ASSERT_EQ(facts[i], "checked f" + std::to_string(i));
  }
}

}  // namespace
}  // namespace vx
