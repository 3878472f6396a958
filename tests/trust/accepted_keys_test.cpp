/*
 * Covers the record that remembers, for one pinned key, the root reached and the highest
 * generation accepted. It is written, read back as Missing, Valid or Corrupt, and then asked
 * through For, which falls back to a fresh start when the pinned key differs.
 */
#include "trust/accepted_keys.h"

#include <gtest/gtest.h>

#include "support/temp_folder.h"
#include "sys/base64.h"
#include "sys/files.h"

namespace vx {
namespace {

// Two points that parse; on the curve or not is the crypto library's
// business, not the record's.
P256PublicKey Point(std::uint8_t seed) {
  // X and Y get different fill bytes, 1 and 2 for Point(1), so swapped halves would be noticed.
  P256PublicKey key;
  key.X.fill(seed);
  key.Y.fill(static_cast<std::uint8_t>(seed + 1));
  return key;
}

// The braces hold pinned key, root and generation. A missing record gives the pinned key as its
// own root with generation 0, and so does a record made for another pinned key.
TEST(AcceptedKeys, WrittenRecordReadsBackAndHoldsOnlyForItsPinnedKey) {
  test::TempFolder folder;
  ASSERT_TRUE(folder.Valid());
  const std::string path = folder / "vxupdate.keys";
  EXPECT_EQ(AcceptedKeysPath("C:\\Apps\\Sales\\"), "C:\\Apps\\Sales\\Update\\vxupdate.keys");
  EXPECT_EQ(ReadAcceptedKeys(path).Kind, StoredKeys::State::Missing);
  EXPECT_EQ(ReadAcceptedKeys(path).For(Point(1)), (AcceptedKeys{Point(1), Point(1), 0}));

  const AcceptedKeys rotated{Point(1), Point(3), 2};
  ASSERT_TRUE(WriteAcceptedKeys(path, rotated));
  EXPECT_FALSE(FileExists(path + ".tmp"));
  const StoredKeys stored = ReadAcceptedKeys(path);
  ASSERT_EQ(stored.Kind, StoredKeys::State::Valid);
  EXPECT_EQ(stored.Value, rotated);
  EXPECT_EQ(stored.For(Point(1)), rotated);
  // Settings replaced after a root leaked: their key, every generation.
  EXPECT_EQ(stored.For(Point(5)), (AcceptedKeys{Point(5), Point(5), 0}));
}

// Each text strays from the one accepted spelling. The good record ends in "2\n", so cutting two
// characters lets a case replace just the number.
TEST(AcceptedKeys, DamagedRecordIsCorruptNotEmpty) {
  const std::string good = FormatAcceptedKeys({Point(1), Point(3), 2});
  const std::string pinned = EncodeBase64(EncodeP256PublicKeyInfo(Point(1)));
  const std::string bad[] = {
      "",
      good.substr(0, good.size() - 1),  // cut short
      good + "\n",
      good.substr(0, good.size() - 2) + "02\n",  // a leading zero
      good.substr(0, good.size() - 2) + "-\n",
      "vxupdate-accepted-keys 2" + good.substr(good.find('\n')),
      "vxupdate-accepted-keys 1\npinned " + pinned + "\nroot AAAA\ngeneration 1\n",
      "vxupdate-accepted-keys 1\nroot " + pinned + "\npinned " + pinned + "\ngeneration 1\n",
  };
  test::TempFolder folder;
  const std::string path = folder / "vxupdate.keys";
  ASSERT_TRUE(WriteWholeFile(path, good));
  EXPECT_EQ(ReadAcceptedKeys(path).Kind, StoredKeys::State::Valid);
  for (const std::string& bytes : bad) {
    ASSERT_TRUE(WriteWholeFile(path, bytes));
    EXPECT_EQ(ReadAcceptedKeys(path).Kind, StoredKeys::State::Corrupt) << bytes;
  }
  // The file has to go first, since a folder cannot be created under a name already taken.
  ASSERT_TRUE(DeleteFileAt(path));
  ASSERT_TRUE(CreateFolders(path));
  EXPECT_EQ(ReadAcceptedKeys(path).Kind, StoredKeys::State::Corrupt) << "a folder is no record";
}

}  // namespace
}  // namespace vx
