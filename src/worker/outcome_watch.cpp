/*
 * Notes a run's first trouble as a DeskOutcome, then hands the same call to the wrapped host, so
 * Trouble() is already set while the host reacts.
 */
#include "worker/outcome_watch.h"

namespace vx {
namespace {

DeskOutcome OutcomeOf(ManifestProblem problem) {
  switch (problem) {
    case ManifestProblem::Unavailable:
      return DeskOutcome::ListUnavailable;
    case ManifestProblem::BadSignature:
      return DeskOutcome::BadSignature;
    case ManifestProblem::Expired:
      return DeskOutcome::Expired;
    case ManifestProblem::OlderPublication:
      return DeskOutcome::OlderPublication;
    case ManifestProblem::FileAltered:
      return DeskOutcome::FileAltered;
    case ManifestProblem::RevokedKey:
      return DeskOutcome::RevokedKey;
  }
  // Reached only by a value outside the cases above; it then counts as an unavailable list.
  return DeskOutcome::ListUnavailable;
}

}  // namespace

void OutcomeWatch::ServerUnreachable() {
  Note(DeskOutcome::Unreachable);
  host_.ServerUnreachable();
}

void OutcomeWatch::ConnectionRefusedFor(net::HttpError cause) {
  Note(DeskOutcome::ConnectionRefused);
  host_.ConnectionRefusedFor(cause);
}

void OutcomeWatch::ManifestRefused(ManifestProblem problem) {
  // Note keeps the first outcome: after a refused connection, a refused list still reaches the
  // host but leaves Trouble() unchanged.
  Note(OutcomeOf(problem));
  host_.ManifestRefused(problem);
}

}  // namespace vx
