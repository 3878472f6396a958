#pragma once
// Why a run in the signed manifest mode updated nothing, in the words the
// user is shown: one cause per run, named once.
#include "trust/manifest_acceptance.h"

namespace vx {

enum class ManifestProblem {
  Unavailable,       // the list could not be fetched, or is not a list this updater reads
  BadSignature,      // the signature is missing, damaged, by another key, or the key is unusable
  Expired,           // the list's expiry has passed
  OlderPublication,  // a lower sequence than one accepted before
  FileAltered,       // a fetched file differs from its line in the list
  RevokedKey,        // signed by a delegated key of a generation the desk has seen replaced
};

// The problem a refusing verdict names (Accepted is never asked for).
ManifestProblem ProblemOf(ManifestVerdict verdict);

// The Korean text (code page 949) of the message box.
const char* ManifestProblemText(ManifestProblem problem);

}  // namespace vx
