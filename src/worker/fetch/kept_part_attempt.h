#pragma once
// The attempt that carries on from the part a cut transfer of this very
// object kept (worker/fetch/resumed_transfer.h): a signed object as served
// only. With no part held, or one the server would not continue, it hands
// on to the whole object.
#include "worker/fetch/fetch_attempt.h"

namespace vx {

class KeptPartAttempt final : public FetchAttempt {
 public:
  AttemptOutcome Try(FetchJob& job, const std::string& base) override;
};

}  // namespace vx
