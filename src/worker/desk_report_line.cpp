#include "worker/desk_report_line.h"

#include <optional>

#include "core/desk_state.h"
#include "core/run_event.h"
#include "sys/machine_identity.h"
#include "trust/accepted_sequence.h"
#include "trust/rollout_decision.h"
#include "vx_version.h"

namespace vx {

std::string DeskReportLine(const RunSettings& settings) {
  if (!settings.DeskReport) return {};
  const DeskState state = ReadDeskState(DeskStatePath(settings.AppDir));
  const StoredSequence stored = ReadAcceptedSequence(AcceptedSequencePath(settings.AppDir));
  DeskReport report;
  report.Id = DeskId(ReadMachineIdentity().Value, settings.Scope.Name);
  // Without a hash there is no id to count this desk under.
  if (report.Id.empty()) return {};
  report.Version = VX_VERSION_TEXT;
  // A desk that has not recorded what it holds (its first run with the
  // report) holds what it accepted.
  report.Sequence = state.Held ? *state.Held : stored.Kind == StoredSequence::State::Valid ? stored.Value : 0;
  const std::optional<RolloutRing> ring = ParseRolloutRing(settings.Ring);
  report.Ring = ring && *ring != RolloutRing::None ? to_string(*ring) : "-";
  report.Bucket = state.Bucket;
  report.Last = state.Last;
  return std::string(kDeskReportHeaderName) + ": " + FormatDeskReport(report);
}

void KeepRunOutcome(const RunSettings& settings, const WorkerState& run, DeskOutcome outcome) {
  const std::string path = DeskStatePath(settings.AppDir);
  NoteRunOutcome(outcome);
  DeskState state = ReadDeskState(path);
  state.Last = outcome;
  if (const std::optional<Manifest>& list = run.AcceptedManifest) {
    state.Bucket.reset();
    bool followsNew = true;
    if (list->Rollout) {
      const std::string identity = ReadMachineIdentity().Value;
      if (!identity.empty()) state.Bucket = RolloutBucket(identity, list->Rollout->Salt);
      const std::optional<RolloutRing> ring = ParseRolloutRing(settings.Ring);
      followsNew =
          FollowsNewPublication(state.Bucket, list->Rollout->Percent, ring ? *ring : RolloutRing::None);
    }
    // Only a run that ended with every file as the list has it holds the
    // list's publication; one left on the stable set holds what it held.
    const bool whole = outcome == DeskOutcome::Current || outcome == DeskOutcome::Installed;
    if (followsNew && whole) state.Held = list->Sequence;
  }
  WriteDeskState(path, state);
}

}  // namespace vx
