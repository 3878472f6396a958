/*
 * Turns the worker's facts into window state in two phases. Checked files first become rows that
 * stretch the overall bar and show a counter of 0 out of the rows so far; the download then walks
 * those rows by index. Both steps share the entry list, so the order of appending is the order the
 * indices mean.
 */
#include "worker/ui_steps.h"

#include <cstdio>

#include "app/lower_case.h"
#include "app/texts.h"

namespace vx {
namespace {

std::string CounterText(int current, int total) {
  char text[32];
  std::snprintf(text, sizeof text, "%d / %d", current, total);
  return text;
}

}  // namespace

void AddFileRow(RunState& state, WindowModel& model, const WorkerFields& fields) {
  if (fields.StatusText == kCurrentMarker) return;
  UpdateEntry entry;
  entry.Name = FileNamePart(fields.FileName);
  entry.RemoteSize = fields.RemoteSize;
  entry.RemoteDate = CutToMinute(fields.RemoteDate);
  entry.StatusText = fields.StatusText;
  entry.State = fields.NeedUpdate ? EntryState::Pending : EntryState::Skipped;
  state.Entries.push_back(entry);
  if (entry.State == EntryState::Pending) model.PrgTotal.Max += entry.RemoteSize;
  model.PrgCurrentCount = CounterText(0, static_cast<int>(state.Entries.size()));
}

void ShowCurrentFile(RunState& state, WindowModel& model, int currentIndex) {
  const int count = static_cast<int>(state.Entries.size());
  // With 2 entries, index 2 still finishes entry 1, while index 3 changes nothing.
  if (currentIndex > 0 && currentIndex <= count) {
    UpdateEntry& previous = state.Entries[currentIndex - 1];
    // A Skipped row keeps its own state and text.
    if (previous.State == EntryState::Pending) {
      previous.State = EntryState::Done;
      previous.StatusText = texts::kStatusDone;
    }
  }
  if (currentIndex < 0 || currentIndex >= count) return;
  model.PrgCurrentFile = state.Entries[currentIndex].Name;
  model.PrgCurrentCount = CounterText(currentIndex + 1, count);
  model.BaseProgress = model.PrgTotal.Position;
  model.SelectedRow = currentIndex;
}

}  // namespace vx
