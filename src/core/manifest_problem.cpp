#include "core/manifest_problem.h"

#include "core/texts.h"

namespace vx {

ManifestProblem ProblemOf(ManifestVerdict verdict) {
  switch (verdict) {
    // A list signed for another folder is, to the user, a list not signed
    // for this one; the run log names both scopes.
    case ManifestVerdict::BadSignature:
    case ManifestVerdict::OtherScope:
      return ManifestProblem::BadSignature;
    case ManifestVerdict::Expired:
      return ManifestProblem::Expired;
    case ManifestVerdict::OlderPublication:
      return ManifestProblem::OlderPublication;
    case ManifestVerdict::RevokedKey:
      return ManifestProblem::RevokedKey;
    // A signed list the updater cannot read is, to the user, a list it
    // could not get; the run log holds the line and the reason.
    case ManifestVerdict::UnknownFormat:
    case ManifestVerdict::Malformed:
    case ManifestVerdict::Accepted:
      break;
  }
  return ManifestProblem::Unavailable;
}

const char* ManifestProblemText(ManifestProblem problem) {
  switch (problem) {
    case ManifestProblem::BadSignature:
      return texts::kManifestBadSignature;
    case ManifestProblem::Expired:
      return texts::kManifestExpired;
    case ManifestProblem::OlderPublication:
      return texts::kManifestOlder;
    case ManifestProblem::FileAltered:
      return texts::kManifestFileAltered;
    case ManifestProblem::RevokedKey:
      return texts::kManifestRevokedKey;
    case ManifestProblem::Unavailable:
      break;
  }
  return texts::kManifestUnavailable;
}

}  // namespace vx
