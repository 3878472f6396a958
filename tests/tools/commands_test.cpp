#include "commands.h"

#include <gtest/gtest.h>

#include <sstream>

#include "trust/manifest.h"
#include "tools/test_paths.h"
#include "support/temp_folder.h"
#include "private_key_pem.h"
#include "signing_key.h"
#include "support/openssl_env.h"
#include "trust/ecdsa_verify.h"
#include "sys/files.h"

namespace vx::publish {
namespace {

const FileTime kNow = CivilToFileTime({2025, 3, 1, 9, 30, 5}) + 1234567;

struct ToolRun {
  int code = -1;
  std::string out;
  std::string err;
};

ToolRun Publish(const std::vector<std::string>& args, FileTime now = kNow) {
  std::ostringstream out;
  std::ostringstream err;
  ToolRun run;
  run.code = RunCommandLine(args, now, out, err);
  run.out = out.str();
  run.err = err.str();
  return run;
}

TEST(PublishSequence, DefaultsToTheUtcTimeAndNeverGoesBack) {
  EXPECT_EQ(SequenceFromTime(kNow), 20250301093005u);
  EXPECT_EQ(SequenceFromTime(CivilToFileTime({9999, 12, 31, 23, 59, 59})), 99991231235959u);
  EXPECT_EQ(DefaultSequence(kNow, std::nullopt), 20250301093005u);
  EXPECT_EQ(DefaultSequence(kNow, 20250301093004u), 20250301093005u);
  EXPECT_EQ(DefaultSequence(kNow, 20250301093005u), 20250301093006u) << "two publications in one second";
  EXPECT_EQ(DefaultSequence(kNow, 99999999999999999u), 100000000000000000u);
  EXPECT_EQ(DefaultSequence(kNow, 18446744073709551615u), 20250301093005u) << "no overflow past the largest";
}

TEST(PublishCommandLine, RefusesWhatItCannotDo) {
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{}, "usage"},
      {{"publish"}, "unknown command"},
      {{"keygen"}, "key file"},
      {{"keygen", "a.pem", "b.pem"}, "key file"},
      {{"sign", "folder"}, "--key"},
      {{"sign", "--key", "k.pem"}, "one server folder"},
      {{"sign", "a", "b", "--key", "k.pem"}, "one server folder"},
      {{"sign", "folder", "--key"}, "needs a value"},
      {{"sign", "folder", "--key", "k.pem", "--expires", "0"}, "days"},
      {{"sign", "folder", "--key", "k.pem", "--expires", "3651"}, "days"},
      {{"sign", "folder", "--key", "k.pem", "--expires", "7d"}, "days"},
      {{"sign", "folder", "--key", "k.pem", "--expires-at", "2030-01-01"}, "UTC"},
      {{"sign", "folder", "--key", "k.pem", "--expires", "1", "--expires-at", "2030-01-01T00:00:00Z"},
       "not both"},
      {{"sign", "folder", "--key", "k.pem", "--sequence", "-1"}, "decimal"},
      {{"sign", "folder", "--key", "k.pem", "--sequence", "18446744073709551616"}, "decimal"},
      {{"sign", "folder", "--key", "k.pem", "--name", "sub/x.manifest"}, "--name"},
      {{"sign", "folder", "--key", "k.pem", "--force"}, "unknown option"},
      {{"publickey", "folder", "--key", "k.pem"}, "no folder"},
  };
  for (const auto& [args, part] : cases) {
    const ToolRun run = Publish(args);
    EXPECT_EQ(run.code, 2) << part;
    EXPECT_NE(run.err.find(part), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("usage:"), std::string::npos);
  }
}

class PublishFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    VX_REQUIRE_OPENSSL_FIXTURE();
    ASSERT_TRUE(CreateFolders(folder_ / "server\\sub"));
    server_ = test::ToolPath(folder_ / "server");
    key_ = test::ToolPath(test::OpensslFixturePath("key.pem"));
    std::string error;
    const auto key = SigningKey::FromPem(test::OpensslFixture("key.pem"), error);
    ASSERT_TRUE(key) << error;
    publicKey_ = key->Public();
  }
  void Put(const std::string& relative, const std::string& bytes, FileTime time) {
    ASSERT_TRUE(WriteWholeFile(folder_ / ("server\\" + relative), bytes));
    ASSERT_TRUE(SetLastWriteTime(folder_ / ("server\\" + relative), time));
  }
  std::string Read(const std::string& name) {
    return ReadWholeFile(folder_ / ("server\\" + name)).value_or("<none>");
  }

  test::TempFolder folder_;
  std::string server_;
  std::string key_;
  P256PublicKey publicKey_;
};

TEST_F(PublishFolder, WritesTheSignedManifestOfTheFolder) {
  Put("sales.exe", "abc", CivilToFileTime({2025, 3, 1, 9, 12, 33}) + 7'500'000);  // fraction cut
  Put("sub\\My File.dat", "", CivilToFileTime({1999, 12, 31, 23, 59, 59}));
  Put("vxupdate.manifest.sig", "stale", kNow);  // the outputs are never listed

  const ToolRun run =
      Publish({"sign", server_, "--key", key_, "--sequence", "42", "--expires-at", "2030-01-01T00:00:00Z"});
  ASSERT_EQ(run.code, 0) << run.err;
  const std::string manifest = Read("vxupdate.manifest");
  EXPECT_EQ(
      manifest,
      "vxupdate-manifest 1\n"
      "sequence 42\n"
      "expires 2030-01-01T00:00:00Z\n"
      "sales.exe 3 2025-03-01T09:12:33Z ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad\n"
      "sub/my%20file.dat 0 1999-12-31T23:59:59Z "
      "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855\n");
  EXPECT_EQ(VerifyEcdsaP256Sha256(publicKey_, Read("vxupdate.manifest.sig"), manifest),
            SignatureCheck::Valid);
  EXPECT_NE(run.err.find("My File.dat"), std::string::npos) << "an upper-case name deserves a warning";
  EXPECT_FALSE(FileExists(folder_ / "server\\vxupdate.manifest.tmp"));
}

TEST_F(PublishFolder, DefaultsAndOtherManifestName) {
  Put("a.dll", "x", kNow);
  const ToolRun run = Publish({"sign", server_, "--key", key_, "--name", "other.manifest"});
  ASSERT_EQ(run.code, 0) << run.err;
  const ManifestParse parsed = ParseManifest(Read("other.manifest"));
  ASSERT_TRUE(parsed.Ok()) << parsed.Detail;
  EXPECT_EQ(parsed.Value.Sequence, 20250301093005u);
  EXPECT_EQ(FormatManifestTime(parsed.Value.Expires), "2025-03-31T09:30:05Z");
  EXPECT_EQ(parsed.Value.Entries.size(), 1u) << "the old name's outputs are plain files now";
  EXPECT_EQ(VerifyEcdsaP256Sha256(publicKey_, Read("other.manifest.sig"), Read("other.manifest")),
            SignatureCheck::Valid);
}

TEST_F(PublishFolder, SequenceNeverGoesBelowThePublishedOne) {
  Put("a.dll", "x", kNow);
  ASSERT_EQ(Publish({"sign", server_, "--key", key_, "--sequence", "99999999999999999"}).code, 0);
  const ToolRun later = Publish({"sign", server_, "--key", key_});
  ASSERT_EQ(later.code, 0) << later.err;
  EXPECT_NE(Read("vxupdate.manifest").find("\nsequence 100000000000000000\n"), std::string::npos);

  const std::string before = Read("vxupdate.manifest");
  const ToolRun lower = Publish({"sign", server_, "--key", key_, "--sequence", "5"});
  EXPECT_EQ(lower.code, 1);
  EXPECT_NE(lower.err.find("lower than"), std::string::npos) << lower.err;
  EXPECT_EQ(Read("vxupdate.manifest"), before) << "a refused publication leaves the folder as it was";
}

TEST_F(PublishFolder, MissingFolderOrKeyFails) {
  EXPECT_EQ(Publish({"sign", server_ + "-missing", "--key", key_}).code, 1);
  EXPECT_EQ(Publish({"sign", server_, "--key", key_ + "-missing"}).code, 1);
  EXPECT_EQ(
      Publish({"sign", server_, "--key", test::ToolPath(test::OpensslFixturePath("encrypted.pem"))}).code, 1);
}

TEST_F(PublishFolder, KeygenWritesANewKeyOnlyOnce) {
  const std::string path = test::ToolPath(folder_ / "new.pem");
  const ToolRun made = Publish({"keygen", path});
  ASSERT_EQ(made.code, 0) << made.err;
  const auto pem = ReadWholeFile(folder_ / "new.pem");
  ASSERT_TRUE(pem);
  std::string error;
  const auto key = SigningKey::FromPem(*pem, error);
  ASSERT_TRUE(key) << error;
  EXPECT_EQ(made.out, PublicKeySettingLine(key->Public()) + "\n");
  EXPECT_EQ(Publish({"publickey", "--key", path}).out, made.out);

  const ToolRun again = Publish({"keygen", path});
  EXPECT_EQ(again.code, 1);
  EXPECT_NE(again.err.find("already exists"), std::string::npos) << again.err;
  EXPECT_EQ(ReadWholeFile(folder_ / "new.pem"), pem) << "an existing key is never overwritten";
}

}  // namespace
}  // namespace vx::publish
