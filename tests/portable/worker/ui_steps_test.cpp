/*
 * Checks the two steps that feed the window from the worker. AddFileRow turns a checked file into
 * an entry and raises the overall maximum by its size; ShowCurrentFile then moves the display
 * along those entries by index. Both share one RunState and one WindowModel, so rows are added
 * before they are shown. One more step past the last index is what closes the final entry.
 */
#include "worker/ui_steps.h"

#include <gtest/gtest.h>

#include "app/texts.h"

namespace vx {
namespace {

// Makes the result of one file check. The date carries 45 seconds and 1234 ticks on purpose, so
// that a test can see them cut off.
WorkerFields Checked(const std::string& name, std::int64_t size, bool needUpdate,
                     const std::string& status = "") {
  WorkerFields fields;
  fields.FileName = name;
  fields.RemoteSize = size;
  fields.RemoteDate = CivilToFileTime({2024, 6, 1, 10, 20, 45}) + 1234;
  fields.NeedUpdate = needUpdate;
  fields.StatusText = status;
  return fields;
}

// A file that is already current adds no entry, while one missing on the server adds a skipped
// entry that counts in the total. The maximum starts at 100 and grows by 1000 and 3,000,000,000.
TEST(AddFileRow, AppendsEntriesAndRaisesTheOverallBar) {
  RunState state;
  WindowModel model;
  AddFileRow(state, model, Checked("sub\\A.dll", 1000, true));
  EXPECT_EQ(model.PrgCurrentCount, "0 / 1");
  AddFileRow(state, model, Checked("b.ini", 0, false, kCurrentMarker));  // current: no row
  EXPECT_EQ(model.PrgCurrentCount, "0 / 1");
  AddFileRow(state, model, Checked("c.exe", 0, false, texts::kStatusNoFile));
  AddFileRow(state, model, Checked("d:D.txt", 3'000'000'000LL, true));  // past 2 GiB
  EXPECT_EQ(model.PrgCurrentCount, "0 / 3");

  // ASSERT guards the indexing below. Only the part after the last "\" or ":" is kept as the name,
  // so "d:D.txt" becomes "D.txt".
  ASSERT_EQ(state.Entries.size(), 3u);
  EXPECT_EQ(state.Entries[0].Name, "A.dll");
  EXPECT_EQ(state.Entries[0].State, EntryState::Pending);
  // The entry keeps whole minutes: 10:20:45 and 1234 ticks become 10:20:00.
  EXPECT_EQ(state.Entries[0].RemoteDate, CivilToFileTime({2024, 6, 1, 10, 20, 0}));
  EXPECT_EQ(state.Entries[1].Name, "c.exe");
  EXPECT_EQ(state.Entries[1].State, EntryState::Skipped);
  EXPECT_EQ(state.Entries[1].StatusText, texts::kStatusNoFile);
  EXPECT_EQ(state.Entries[2].Name, "D.txt");
  EXPECT_EQ(state.Entries[2].RemoteSize, 3'000'000'000LL);
  EXPECT_EQ(model.PrgTotal.Max, 100 + 1000 + 3'000'000'000LL);
}

// What the window shows after one step. Counter counts from 1 and Selected from 0, so index 2
// gives "3 / 4" and row 2.
struct ShowExpectation {
  const char* Label;
  const char* Counter;
  int Selected;
};

// Skipped entries are shown and counted like the others, so the counter does not jump.
TEST(ShowCurrentFile, WalksTheListIncludingSkippedEntries) {
  RunState state;
  WindowModel model;
  AddFileRow(state, model, Checked("a.dll", 10, true));
  AddFileRow(state, model, Checked("b.dll", 0, false, texts::kStatusNoFile));
  AddFileRow(state, model, Checked("c.dll", 20, true));
  AddFileRow(state, model, Checked("d.dll", 0, false, texts::kStatusNoFile));

  const ShowExpectation expected[] = {
      {"a.dll", "1 / 4", 0}, {"b.dll", "2 / 4", 1}, {"c.dll", "3 / 4", 2}, {"d.dll", "4 / 4", 3}};
  for (int k = 0; k < 4; ++k) {
    // ShowCurrentFile takes the overall position as the base for the next transfer, so at index 2
    // BaseProgress becomes 2000.
    model.PrgTotal.Position = 1000 * k;  // as transfer progress left it
    ShowCurrentFile(state, model, k);
    EXPECT_EQ(model.PrgCurrentFile, expected[k].Label);
    EXPECT_EQ(model.PrgCurrentCount, expected[k].Counter);
    EXPECT_EQ(model.SelectedRow, expected[k].Selected);
    EXPECT_EQ(model.BaseProgress, 1000 * k);
  }
  // The extra step after the last index: the display stays, nothing else moves.
  ShowCurrentFile(state, model, 4);
  EXPECT_EQ(model.PrgCurrentFile, "d.dll");
  EXPECT_EQ(model.SelectedRow, 3);

  // Moving on turns a pending entry into Done but leaves a skipped one, with its status text, as
  // it was.
  const EntryState states[] = {EntryState::Done, EntryState::Skipped, EntryState::Done, EntryState::Skipped};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(state.Entries[k].State, states[k]) << k;
  EXPECT_EQ(state.Entries[0].StatusText, texts::kStatusDone);
  EXPECT_EQ(state.Entries[1].StatusText, texts::kStatusNoFile);
}

// An entry stays pending while it is the one shown. It becomes Done only when the display steps
// past it, so a run that leaves out the final step would leave its last entry pending.
TEST(ShowCurrentFile, ExtraStepMarksTheLastPendingEntryDone) {
  RunState state;
  WindowModel model;
  AddFileRow(state, model, Checked("a.dll", 10, true));
  AddFileRow(state, model, Checked("b.dll", 10, true));
  ShowCurrentFile(state, model, 1);
  EXPECT_EQ(state.Entries[1].State, EntryState::Pending);
  ShowCurrentFile(state, model, 2);
  EXPECT_EQ(state.Entries[1].State, EntryState::Done);
  EXPECT_EQ(state.Entries[1].StatusText, texts::kStatusDone);
}

}  // namespace
}  // namespace vx
