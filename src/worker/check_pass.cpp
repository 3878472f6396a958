#include "worker/check_pass.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "core/name_rules.h"
#include "worker/pass_log.h"
#include "worker/source/check_rows.h"
#include "worker/source/source_choice.h"

namespace vx {
namespace {

bool IsRefused(const RunSettings& settings, std::size_t position) {
  return std::binary_search(settings.RefusedNames.begin(), settings.RefusedNames.end(), position);
}

// A refused name is never sent: the "no such file" row, and the rule that
// refused it in the log.
void MarkRefusedName(const RunSettings& settings, CheckedFile& file) {
  MarkMissing(file);
  LogNotAsked(file.Name, NotAskedBecause::NameRefused,
              WhyNameIsRefused(file.Name, {settings.AppDir, settings.OwnName}));
}

// The file's entry, when it gets one, joins the run's work before the host
// hears of the file.
void Report(WorkerState& state, WorkerHost& host, const CheckedFile& file) {
  if (std::optional<UpdateEntry> entry = EntryFor(file)) state.Entries.push_back(std::move(*entry));
  host.FileChecked(file);
}

}  // namespace

bool CheckFiles(const RunSettings& settings, WorkerState& state, CancelRequest& cancel, WorkerHost& host,
                net::HttpClient& http) {
  const std::unique_ptr<UpdateSource> source = MakeUpdateSource(settings, state, http);
  if (!source->Open(cancel, host)) return false;
  int newer = 0;
  for (std::size_t position = 0; position < settings.FileNames.size(); ++position) {
    if (cancel.Requested()) break;
    CheckedFile file;
    file.Name = settings.FileNames[position];
    if (IsRefused(settings, position)) {
      MarkRefusedName(settings, file);
    } else if (!source->CheckName(file, cancel, host)) {
      continue;
    }
    if (file.Outcome == CheckOutcome::Newer) ++newer;
    Report(state, host, file);
  }
  source->Close(cancel, host);
  return newer > 0;
}

}  // namespace vx
