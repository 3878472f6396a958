#pragma once
// How one file is fetched: an ordered chain of attempts, each with one job
// (worker/fetch/fetch_attempt.h).
//   1. a patch against the desk's own copy, once, at the server that has
//      answered so far (PatchAttempt);
//   2. at a server: carry on from a part a cut transfer kept
//      (KeptPartAttempt), else the whole file (WholeObjectAttempt);
//   3. the next server, when the file is one every server holds and this
//      one could not serve it (worker/fetch/server_failover.h); only the
//      last server's outcome counts. A file taken as the server has it
//      comes from the server the check asked alone.
// An attempt that hands on (TryNext) is followed by the next one; any other
// outcome ends the chain, and is the file's.
#include "worker/fetch/fetch_attempt.h"

namespace vx {

AttemptOutcome RunFetchChain(FetchJob& job, const PushBackWait* wait = nullptr);

}  // namespace vx
