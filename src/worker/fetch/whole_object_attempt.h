#pragma once
// The attempt that receives the whole file into a partial file made empty
// for it: line ends converted for a text file, and, with a signed list's
// line, the bytes as served (before any conversion) held to its size and
// SHA-256. A signed object as served keeps what a cut transfer left for
// the next try (worker/fetch/resumed_transfer.h). The size the check
// reported must be the size that arrives; memory stays flat whatever the
// size.
#include "worker/fetch/fetch_attempt.h"

namespace vx {

class WholeObjectAttempt final : public FetchAttempt {
 public:
  AttemptOutcome Try(FetchJob& job, const std::string& base) override;
};

}  // namespace vx
