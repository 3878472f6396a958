/*
 * Turns one settings flag into an UpdateSource the caller owns.
 */
#include "worker/source/source_choice.h"

#include "worker/source/head_check_source.h"
#include "worker/source/signed_list_source.h"

namespace vx {

std::unique_ptr<UpdateSource> MakeUpdateSource(const RunSettings& settings, WorkerState& state,
                                               net::HttpClient& http) {
  // SignedListSource keeps references to all three arguments, so they must outlive it.
  if (settings.ManifestMode) return std::make_unique<SignedListSource>(settings, state, http);
  return std::make_unique<HeadCheckSource>(settings, state, http);
}

}  // namespace vx
