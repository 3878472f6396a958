/*
 * Worker reports become plain values in the model. Checked files first build the rows and the
 * overall maximum; the download pass then walks those rows by index. Each transfer's bytes are
 * added to a base saved by ReachEntry, which must therefore run before that entry's progress
 * arrives.
 */
#include "window/run_presenter.h"

#include <cstdio>
#include <limits>

namespace vx {
namespace {

// Byte totals come from what servers announce; they stop at the largest
// value instead of wrapping.
std::int64_t SaturatingAdd(std::int64_t a, std::int64_t b) {
  // Tested before adding, because signed overflow is undefined; the limit minus a positive b
  // cannot itself overflow.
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
  model_.Rows.push_back(*entry);
  // A 1000-byte file with 400 bytes already held has a TransferSize of 600, so the maximum rises
  // by 600.
  if (entry->State == EntryState::Pending)
    model_.OverallBar.Max =
        SaturatingAdd(model_.OverallBar.Max, file.TransferSize.value_or(entry->RemoteSize));
  model_.CurrentCounter = CounterText(0, model_.Rows.size());
}

void RunPresenter::ReachEntry(std::size_t index, bool previousFetched) {
  model_.ServerBusy = false;
  const std::size_t count = model_.Rows.size();
  // An index equal to the row count still marks the last row; the return below then leaves name,
  // counter and selection as they were.
  if (previousFetched && index > 0 && index <= count) MarkFetched(model_.Rows[index - 1]);
  if (index >= count) return;
  model_.CurrentFileName = model_.Rows[index].Name;
  model_.CurrentCounter = CounterText(index + 1, count);
  model_.BaseProgress = model_.OverallBar.Position;
  model_.SelectedRow = static_cast<int>(index);
}

void RunPresenter::TransferBegins(std::int64_t expected) {
  model_.ServerBusy = false;
  model_.CurrentBar.Position = 0;
  model_.CurrentBar.Max = expected;
}

void RunPresenter::TransferProgresses(std::int64_t soFar) {
  model_.CurrentBar.Position = soFar;
  // soFar is a running total, so it is added to the saved base, not to Position: base 300 and
  // soFar 50 give 350.
  model_.OverallBar.Position = SaturatingAdd(model_.BaseProgress, soFar);
}

void RunPresenter::ServerBusy() { model_.ServerBusy = true; }

void RunPresenter::RunEnded() {
  model_.ServerBusy = false;
  model_.CurrentBar.Position = 0;
  model_.OverallBar.Position = model_.OverallBar.Max;
  model_.CurrentFileName.clear();
}

void RunPresenter::CancelRequested() {
  cancel_.Request();
  model_.CommentVisible = true;
}

std::string StandardErrorText(const std::string& errorText) {
  // back() is undefined on an empty string, so this return must come first.
  if (errorText.empty()) return errorText;
  // Compared as unsigned bytes: a double-byte character's trail byte is
  // above 0x7F and so always gets the full stop.
  if (static_cast<unsigned char>(errorText.back()) > static_cast<unsigned char>('.')) return errorText + ".";
  return errorText;
}

}  // namespace vx
