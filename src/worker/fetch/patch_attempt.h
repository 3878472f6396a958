#pragma once
// The first attempt of the fetch chain: a patch against the desk's own copy
// (worker/fetch/patched_fetch.h), tried once at the server that has answered
// so far. It is not tried for a file taken as the server has it, nor when a
// cut transfer left a part to carry on from: only its rest is to come.
// Whatever goes wrong with the patch hands on to the next attempt, but a
// partial file that cannot be emptied again fails the file.
#include "worker/fetch/fetch_attempt.h"

namespace vx {

class PatchAttempt final : public FetchAttempt {
 public:
  AttemptOutcome Try(FetchJob& job, const std::string& base) override;
};

}  // namespace vx
