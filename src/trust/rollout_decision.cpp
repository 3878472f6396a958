/*
 * Decides whether a desk follows a staged list's new publication. The ring comes from a setting's
 * text and the bucket from a hash; both meet the share in FollowsNewPublication, and no state is
 * kept between calls.
 */
#include "trust/rollout_decision.h"

#include <cstdint>

#include "sys/text_rules.h"
#include "trust/sha256.h"

namespace vx {

std::string to_string(RolloutRing ring) {
  switch (ring) {
    case RolloutRing::None:
      return "none";
    case RolloutRing::Early:
      return "early";
    case RolloutRing::Late:
      return "late";
  }
  return "none";
}

std::optional<RolloutRing> ParseRolloutRing(std::string_view text) {
  const std::string_view value = TrimBytes(text, " \t");
  if (value.empty()) return RolloutRing::None;
  if (SameNameIgnoringCase(value, "early")) return RolloutRing::Early;
  if (SameNameIgnoringCase(value, "late")) return RolloutRing::Late;
  return std::nullopt;
}

std::optional<int> RolloutBucket(std::string_view identity, std::string_view salt) {
  Sha256 hash;
  hash.Update(salt);
  // The separator keeps the salt "ab" with identity "c" apart from "a" with "bc".
  hash.Update("\n");
  hash.Update(identity);
  const std::optional<Sha256Digest> digest = hash.Finish();
  if (!digest) return std::nullopt;
  std::uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value = value << 8 | (*digest)[i];
  // 2^64 is no multiple of 10,000: the low buckets are more likely by one
  // part in about 2^50, which no share can show.
  return static_cast<int>(value % kRolloutBuckets);
}

bool FollowsNewPublication(std::optional<int> bucket, int percent, RolloutRing ring) {
  // The full and zero shares are settled before the ring, so a late desk follows at 100 and an
  // early one does not at 0.
  if (percent >= 100) return true;
  if (percent <= 0) return false;
  if (ring == RolloutRing::Early) return true;
  if (ring == RolloutRing::Late) return false;
  // At 25 percent, buckets 0 to 2,499 follow.
  return bucket && *bucket < percent * 100;
}

}  // namespace vx
