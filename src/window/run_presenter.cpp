#include "window/run_presenter.h"

#include <cstdio>
#include <limits>

#include "core/texts.h"

namespace vx {
namespace {

// Byte totals come from what servers announce; they stop at the largest
// value instead of wrapping.
std::int64_t SaturatingAdd(std::int64_t a, std::int64_t b) {
  if (b > 0 && a > std::numeric_limits<std::int64_t>::max() - b)
    return std::numeric_limits<std::int64_t>::max();
  if (b < 0 && a < std::numeric_limits<std::int64_t>::min() - b)
    return std::numeric_limits<std::int64_t>::min();
  return a + b;
}

std::string CounterText(std::size_t current, std::size_t total) {
  char text[48];
  std::snprintf(text, sizeof text, "%zu / %zu", current, total);
  return text;
}

}  // namespace

void RunPresenter::AddCheckedFile(const CheckedFile& file) {
  const std::optional<UpdateEntry> entry = EntryFor(file);
  if (!entry) return;
  state_.Entries.push_back(*entry);
  if (entry->State == EntryState::Pending)
    model_.PrgTotal.Max = SaturatingAdd(model_.PrgTotal.Max, entry->RemoteSize);
  model_.PrgCurrentCount = CounterText(0, state_.Entries.size());
}

void RunPresenter::ReachEntry(std::size_t index, bool previousFetched) {
  const std::size_t count = state_.Entries.size();
  if (previousFetched && index > 0 && index <= count) {
    UpdateEntry& previous = state_.Entries[index - 1];
    if (previous.State == EntryState::Pending) {
      previous.State = EntryState::Done;
      previous.StatusText = texts::kStatusDone;
    }
  }
  if (index >= count) return;
  model_.PrgCurrentFile = state_.Entries[index].Name;
  model_.PrgCurrentCount = CounterText(index + 1, count);
  model_.BaseProgress = model_.PrgTotal.Position;
  model_.SelectedRow = static_cast<int>(index);
}

void RunPresenter::TransferBegins(std::int64_t expected) {
  model_.PrgCurrent.Position = 0;
  model_.PrgCurrent.Max = expected;
}

void RunPresenter::TransferProgresses(std::int64_t soFar) {
  model_.PrgCurrent.Position = soFar;
  model_.PrgTotal.Position = SaturatingAdd(model_.BaseProgress, soFar);
}

void RunPresenter::RunEnded() {
  model_.PrgCurrent.Position = 0;
  model_.PrgTotal.Position = model_.PrgTotal.Max;
  model_.PrgCurrentFile.clear();
}

void RunPresenter::CancelRequested() {
  state_.Aborted = true;
  model_.CommentVisible = true;
}

std::string StandardErrorText(const std::string& errorText) {
  if (errorText.empty()) return errorText;
  // Compared as unsigned bytes: a double-byte character's trail byte is
  // above 0x7F and so always gets the full stop.
  if (static_cast<unsigned char>(errorText.back()) > static_cast<unsigned char>('.')) return errorText + ".";
  return errorText;
}

}  // namespace vx
