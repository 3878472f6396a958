#include "worker/source/rollout_choice.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vx {
namespace {

// Buckets with this salt: "desk-a" 2118, "desk-b" 7370.
const std::string kSalt(kRolloutSaltLength, '0');

Manifest StagedList(std::optional<int> percent) {
  Manifest list;
  list.Format = kSignedManifestVersion;
  list.Sequence = 20;
  list.Entries = {{"main.exe", 2, 0, {}}, {"new.dll", 3, 0, {}}};
  list.StableEntries = {{"main.exe", 1, 0, {}}};
  if (percent) list.Rollout = ManifestRollout{*percent, kSalt};
  return list;
}

// The set left as the list's file lines is the one the desk follows; the
// stable lines are gone either way, and a list without a rollout line is
// left as it is.
TEST(RolloutChoice, LeavesTheFollowedSetAsTheFileLines) {
  struct Case {
    const char* name;
    std::optional<int> percent;
    std::string ring;
    MachineIdentity identity;
    bool followsNew;
  };
  const MachineIdentity deskA{"desk-a", "MachineGuid"};
  const MachineIdentity deskB{"desk-b", "computer name"};
  const Case cases[] = {
      {"bucket 2118 below 22%", 22, "", deskA, true},
      {"bucket 2118 not below 21%", 21, "", deskA, false},
      {"bucket 7370 at 50%", 50, "", deskB, false},
      {"early at 1%", 1, "early", deskB, true},
      {"early at 0%", 0, "Early", deskB, false},
      {"late at 99%", 99, " late ", deskA, false},
      {"late at 100%", 100, "late", deskA, true},
      {"unknown ring counts as none", 22, "pilot", deskA, true},
      {"no identity below 100%", 99, "", MachineIdentity{}, false},
      {"no identity, early", 1, "early", MachineIdentity{}, true},
  };
  for (const Case& c : cases) {
    Manifest list = StagedList(c.percent);
    FollowRolloutSet(list, c.ring, c.identity);
    EXPECT_EQ(list.Entries,
              c.followsNew ? StagedList(c.percent).Entries : StagedList(c.percent).StableEntries)
        << c.name;
    EXPECT_TRUE(list.StableEntries.empty()) << c.name;
  }
  Manifest full = StagedList(std::nullopt);
  FollowRolloutSet(full, "late", MachineIdentity{});
  EXPECT_EQ(full, StagedList(std::nullopt));
}

}  // namespace
}  // namespace vx
