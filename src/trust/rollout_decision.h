#pragma once
// Which of a staged list's two sets a desk follows. Every desk draws a
// bucket from 0 to 9,999 out of its machine identity and the release's salt:
// the same desk and salt always give the same bucket, and a new salt (a new
// release) deals the desks afresh. A desk follows the new publication when
// its bucket is below the share times 100, so raising the share only adds
// desks and lowering it only sends desks back to the stable set. A ring set
// by the admin overrides the bucket: early desks follow any share above 0,
// late desks only a full release.
#include <optional>
#include <string>
#include <string_view>

namespace vx {

inline constexpr int kRolloutBuckets = 10000;

enum class RolloutRing { None, Early, Late };
std::string to_string(RolloutRing ring);

// [SERVER] RING as written: "early" or "late" in any letter case, blanks
// around allowed; empty is no ring. Any other value is nullopt (the caller
// logs it and treats the desk as having no ring).
std::optional<RolloutRing> ParseRolloutRing(std::string_view text);

// SHA-256 of the salt, one LF and the identity; its first eight bytes as a
// big-endian number, modulo kRolloutBuckets. nullopt when no hash could be
// computed.
std::optional<int> RolloutBucket(std::string_view identity, std::string_view salt);

// Whether the desk follows the new publication at `percent` (0 to 100). A
// desk without a bucket follows the new one only where every desk does.
bool FollowsNewPublication(std::optional<int> bucket, int percent, RolloutRing ring);

}  // namespace vx
