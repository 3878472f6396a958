#include "trust/rollout_decision.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace vx {
namespace {

std::string Identity(int i) {
  // Shaped like MachineGuid values; only their distinctness matters.
  char text[40];
  std::snprintf(text, sizeof text, "%08x-1c2d-4e5f-8a9b-%012x", i * 2654435761u, i);
  return text;
}

// Over 10,000 desks the share that follows the new publication is the
// published share to within one point, for every salt tried; and a desk's
// bucket never changes for the same salt.
TEST(RolloutBucket, SharesMatchThePublishedPercentAndStay) {
  constexpr int kDesks = 10000;
  const std::string salts[] = {"00000000000000000000000000000000", "3f2a9c0b7d1e4f5a6b7c8d9e0f1a2b3c",
                               "ffffffffffffffffffffffffffffffff"};
  for (const std::string& salt : salts) {
    std::vector<int> buckets;
    for (int i = 0; i < kDesks; ++i) {
      const auto bucket = RolloutBucket(Identity(i), salt);
      ASSERT_TRUE(bucket);
      ASSERT_GE(*bucket, 0);
      ASSERT_LT(*bucket, kRolloutBuckets);
      buckets.push_back(*bucket);
    }
    for (const int percent : {1, 5, 50, 99}) {
      int following = 0;
      for (const int bucket : buckets) following += FollowsNewPublication(bucket, percent, RolloutRing::None);
      EXPECT_NEAR(following * 100.0 / kDesks, percent, 1.0) << "salt " << salt << ", share " << percent;
    }
    for (int i = 0; i < kDesks; i += 97) EXPECT_EQ(RolloutBucket(Identity(i), salt), buckets[i]) << i;
  }
  // A new release deals the desks afresh: the first 5% of one salt are not
  // the first 5% of another.
  int bothEarly = 0;
  for (int i = 0; i < kDesks; ++i) {
    bothEarly += *RolloutBucket(Identity(i), salts[0]) < 500 && *RolloutBucket(Identity(i), salts[1]) < 500;
  }
  EXPECT_LT(bothEarly, 100) << "about 25 expected by chance";
  // A pinned value (SHA-256 of salt, LF, identity; first 8 bytes mod
  // 10,000, as docs/manifest.md tells admins): a desk keeps its bucket
  // across updater builds, so an update of the updater mid-release moves no
  // desk between the sets.
  EXPECT_EQ(RolloutBucket("6f1c1a1e-0d2b-4c3d-9e8f-0a1b2c3d4e5f", salts[1]), 8253);
  EXPECT_NE(RolloutBucket("a", "b"), RolloutBucket("b", "a"));
}

// Raising the share only adds desks; every desk follows at 100 and none at 0
// (whatever its ring), rings override the bucket in between.
TEST(RolloutBucket, SharesRingsAndTheEnds) {
  struct Case {
    std::optional<int> bucket;
    int percent;
    RolloutRing ring;
    bool followsNew;
  };
  const Case cases[] = {
      {0, 0, RolloutRing::None, false},
      {0, 1, RolloutRing::None, true},
      {99, 1, RolloutRing::None, true},
      {100, 1, RolloutRing::None, false},
      {9999, 99, RolloutRing::None, false},
      {9999, 100, RolloutRing::None, true},
      {9999, 1, RolloutRing::Early, true},
      {0, 0, RolloutRing::Early, false},
      {0, 99, RolloutRing::Late, false},
      {9999, 100, RolloutRing::Late, true},
      {std::nullopt, 99, RolloutRing::None, false},
      {std::nullopt, 100, RolloutRing::None, true},
      {std::nullopt, 1, RolloutRing::Early, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FollowsNewPublication(c.bucket, c.percent, c.ring), c.followsNew)
        << c.bucket.value_or(-1) << " at " << c.percent << "%, ring " << to_string(c.ring);
  }
}

TEST(RolloutRing, ReadsTheSettingAsWritten) {
  EXPECT_EQ(ParseRolloutRing(""), RolloutRing::None);
  EXPECT_EQ(ParseRolloutRing("  "), RolloutRing::None);
  EXPECT_EQ(ParseRolloutRing("early"), RolloutRing::Early);
  EXPECT_EQ(ParseRolloutRing(" EARLY "), RolloutRing::Early);
  EXPECT_EQ(ParseRolloutRing("Late"), RolloutRing::Late);
  EXPECT_EQ(ParseRolloutRing("erly"), std::nullopt);
  EXPECT_EQ(ParseRolloutRing("early,late"), std::nullopt);
  EXPECT_EQ(ParseRolloutRing("none"), std::nullopt);
}

}  // namespace
}  // namespace vx
