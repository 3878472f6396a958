#include "publication/kept_publications.h"

#include <gtest/gtest.h>

#include <sstream>

#include "commands/command_table.h"
#include "keys/signing_key.h"
#include "publication/publication_folder.h"
#include "support/openssl_env.h"
#include "support/temp_folder.h"
#include "sys/files.h"
#include "tools/test_paths.h"
#include "trust/manifest.h"
#include "trust/sha256.h"

namespace vx::publish {
namespace {

// Every sequence the tool derives below comes from this time.
const FileTime kNow = CivilToFileTime({2025, 3, 1, 9, 30, 5});
constexpr std::uint64_t kTimeSequence = 20250301093005u;

struct ToolRun {
  int code = -1;
  std::string out;
  std::string err;
};

// The server folder is written by others too: every case below plants a
// list in it and checks what the tool then does, and that the plant is left
// where it was.
class KeptPublicationsFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    VX_REQUIRE_OPENSSL_FIXTURE();
    UseFolder("server");
    // The keys in this case's own folder: their records (KEY.state) are kept beside them.
    ASSERT_TRUE(WriteWholeFile(folder_ / "key.pem", test::OpensslFixture("key.pem")));
    ASSERT_TRUE(WriteWholeFile(folder_ / "other.pem", test::OpensslFixture("other.pem")));
    key_ = test::ToolPath(folder_ / "key.pem");
    other_ = test::ToolPath(folder_ / "other.pem");
  }
  // A fresh server folder, named "server" like the lists below say, for each
  // case, and a publisher with no record of it yet (the record is per scope).
  void UseFolder(const std::string& root) {
    root_ = root;
    DeleteFileIfPresent(folder_ / "key.pem.state");
    ASSERT_TRUE(CreateFolders(folder_ / (root_ + "\\publications")));
    server_ = test::ToolPath(folder_ / root_);
  }
  ToolRun Publish(std::vector<std::string> args) {
    std::ostringstream out;
    std::ostringstream err;
    ToolRun run;
    run.code = RunCommandLine(args, kNow, out, err);
    run.out = out.str();
    run.err = err.str();
    return run;
  }
  void Sign(std::uint64_t sequence, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"sign", server_, "--key", key_, "--sequence", std::to_string(sequence)};
    args.insert(args.end(), extra.begin(), extra.end());
    const ToolRun run = Publish(args);
    ASSERT_EQ(run.code, 0) << run.err;
  }
  void Put(const std::string& relative, const std::string& bytes) {
    ASSERT_TRUE(WriteWholeFile(folder_ / (root_ + "\\" + relative), bytes));
    ASSERT_TRUE(SetLastWriteTime(folder_ / (root_ + "\\" + relative), kNow));
  }
  std::string Read(const std::string& relative) {
    return ReadWholeFile(folder_ / (root_ + "\\" + relative)).value_or("<none>");
  }
  bool Has(const std::string& relative) { return FileExists(folder_ / (root_ + "\\" + relative)); }
  std::string Object(const std::string& bytes) { return "objects\\" + DigestHex(*Sha256Of(bytes)); }
  Manifest ListOf(const std::string& relative) {
    const ManifestParse parsed = ParseManifest(Read(relative));
    EXPECT_TRUE(parsed.Ok()) << relative << ": " << parsed.Detail;
    return parsed.Value;
  }

  test::TempFolder folder_;
  std::string root_;
  std::string server_;
  std::string key_;
  std::string other_;
};

// A list of one file "a.dll" holding `bytes`, signed with the fixture key `pem`.
std::string SignedList(const std::string& pem, std::uint64_t sequence, const std::string& bytes,
                       const std::string& scope = "server") {
  std::string error;
  const auto key = SigningKey::FromPem(test::OpensslFixture(pem), error);
  EXPECT_TRUE(key) << error;
  if (!key) return {};
  Manifest list;
  list.Format = kSignedManifestVersion;
  list.Sequence = sequence;
  list.Expires = kNow + 30 * kTicksPerDay;
  list.Scope = scope;
  ManifestEntry entry;
  entry.Path = "a.dll";
  entry.Size = static_cast<std::int64_t>(bytes.size());
  entry.LastWrite = kNow;
  entry.Digest = *Sha256Of(bytes);
  list.Entries.push_back(entry);
  std::ostringstream err;
  const auto text = SignChecked(list, *key, err);
  EXPECT_TRUE(text) << err.str();
  return text.value_or("");
}

std::string WithoutSignature(const std::string& text) { return text.substr(0, text.rfind("signature ")); }

struct Plant {
  const char* Name;  // below the server folder
  std::string Bytes;
  const char* Reason;  // in the warning that names it
};

// A plant never moves the next sequence: neither sign's nor renew's. The
// current list is this key's, sequence 10.
TEST_F(KeptPublicationsFolder, NoPlantedListMovesTheNextSequence) {
  const Plant plants[] = {
      {"publications\\18446744073709551614.manifest", "", "unsigned"},
      {"publications\\18446744073709551614.manifest", SignedList("key.pem", 18446744073709551614u, "x"),
       "is not below 10^15"},
      {"publications\\900000000000000.manifest", SignedList("other.pem", 900000000000000u, "x"),
       "not signed with this key"},
      {"publications\\900000000000000.manifest",
       WithoutSignature(SignedList("key.pem", 900000000000000u, "x")), "unsigned"},
      {"publications\\900000000000000.manifest", SignedList("key.pem", 5, "x"),
       "its name says sequence 900000000000000, the list inside 5"},
      {"publications\\900000000000000.manifest", SignedList("key.pem", 900000000000000u, "x", "elsewhere"),
       "of another scope (\"elsewhere\", this folder's \"server\")"},
      {"publications\\900000000000000.manifest", SignedList("key.pem", 900000000000000u, "x"),
       "is above the current list's 10"},
      {"publications\\900000000000000.manifest", "vxupdate-manifest 2\nsequence 900000000000000\n",
       "unsigned"},
  };
  int round = 0;
  for (const Plant& plant : plants) {
    SCOPED_TRACE(std::string(plant.Name) + ": " + plant.Reason);
    UseFolder("case" + std::to_string(++round) + "\\server");
    Put("a.dll", "v1");
    Sign(10);
    Put(plant.Name, plant.Bytes);

    const ToolRun sign = Publish({"sign", server_, "--key", key_});
    ASSERT_EQ(sign.code, 0) << sign.err;
    EXPECT_EQ(ListOf("vxupdate.manifest").Sequence, kTimeSequence);
    EXPECT_NE(sign.err.find("kept publication"), std::string::npos) << sign.err;
    EXPECT_NE(sign.err.find(std::string(plant.Name).substr(13) + " ignored"), std::string::npos) << sign.err;
    EXPECT_NE(sign.err.find(plant.Reason), std::string::npos) << sign.err;

    const ToolRun renew = Publish({"renew", server_, "--key", key_});
    ASSERT_EQ(renew.code, 0) << renew.err;
    EXPECT_EQ(ListOf("vxupdate.manifest").Sequence, kTimeSequence + 1);
    EXPECT_NE(renew.err.find(std::string(plant.Name).substr(13) + " ignored"), std::string::npos)
        << renew.err;
    EXPECT_EQ(Read(plant.Name), plant.Bytes) << "a refused list is left where it is";
  }
}

// The current list itself is as hostile: one that is not the list the
// publisher's record last wrote stops sign, naming both, and --adopt takes
// only a list that verifies; the planted list is left where it is.
TEST_F(KeptPublicationsFolder, APlantedCurrentListIsRefused) {
  Put("a.dll", "v1");
  Sign(10);
  for (const std::string& planted : {std::string("vxupdate-manifest 2\nsequence 18446744073709551614\n"),
                                     SignedList("other.pem", 900000000000000u, "x")}) {
    Put("vxupdate.manifest", planted);
    const ToolRun sign = Publish({"sign", server_, "--key", key_});
    EXPECT_EQ(sign.code, 1);
    EXPECT_NE(sign.err.find("is not the list this publisher last wrote there"), std::string::npos)
        << sign.err;
    EXPECT_NE(sign.err.find("says sequence 10"), std::string::npos) << sign.err;
    EXPECT_NE(sign.err.find("a list that does not verify"), std::string::npos) << sign.err;
    const ToolRun adopt = Publish({"sign", server_, "--key", key_, "--adopt"});
    EXPECT_EQ(adopt.code, 1);
    EXPECT_NE(adopt.err.find("nothing to adopt"), std::string::npos) << adopt.err;
    EXPECT_EQ(Read("vxupdate.manifest"), planted);
  }
}

// Sequences stay below 10^15, given or derived.
TEST_F(KeptPublicationsFolder, SequencesStayBelowTheLimit) {
  Put("a.dll", "v1");
  for (const char* given : {"1000000000000000", "18446744073709551615"}) {
    const ToolRun run = Publish({"sign", server_, "--key", key_, "--sequence", given});
    EXPECT_EQ(run.code, 2) << given;
    EXPECT_NE(run.err.find("--sequence takes a decimal number below 10^15"), std::string::npos) << run.err;
  }
  EXPECT_FALSE(Has("vxupdate.manifest"));
  Sign(999999999999999u);
  const std::string last = Read("vxupdate.manifest");
  const ToolRun next = Publish({"sign", server_, "--key", key_});
  EXPECT_EQ(next.code, 1);
  EXPECT_NE(next.err.find("the next sequence would be 1000000000000000, not below 10^15"), std::string::npos)
      << next.err;
  const ToolRun renew = Publish({"renew", server_, "--key", key_});
  EXPECT_EQ(renew.code, 1);
  EXPECT_NE(renew.err.find("cannot grow below 10^15"), std::string::npos) << renew.err;
  EXPECT_EQ(Read("vxupdate.manifest"), last) << "nothing signed";
}

// A staged release takes its stable set from this key's lists only: a
// forged full release kept between the real ones is passed over.
TEST_F(KeptPublicationsFolder, TheStableSetComesFromVerifiedListsOnly) {
  Put("a.dll", "v1");
  Sign(10);
  Put("a.dll", "v2");
  Sign(20, {"--rollout", "5"});
  for (const Plant& plant : {
           Plant{"publications\\15.manifest", SignedList("other.pem", 15, "evil"),
                 "not signed with this key"},
           Plant{"publications\\15.manifest", WithoutSignature(SignedList("key.pem", 15, "evil")),
                 "unsigned"},
       }) {
    SCOPED_TRACE(plant.Reason);
    Put(plant.Name, plant.Bytes);
    const ToolRun run = Publish({"sign", server_, "--key", key_, "--sequence", "21", "--rollout", "50"});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.out.find("stable set of publication 10 (1 files)"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find(plant.Reason), std::string::npos) << run.err;
    const Manifest list = ListOf("vxupdate.manifest");
    ASSERT_EQ(list.StableEntries.size(), 1u);
    EXPECT_EQ(list.StableEntries[0].Digest, *Sha256Of("v1"));
  }
}

// A planted list in prune's window shifts nothing: the window holds the
// newest lists of this key, and only their elders go.
TEST_F(KeptPublicationsFolder, PruneCountsOnlyVerifiedListsAndRemovesNoOther) {
  const std::string copyOf10 = "publications\\10.manifest";
  int round = 0;
  for (const char* reason : {"unsigned", "not signed with this key", "its name says sequence 25"}) {
    SCOPED_TRACE(reason);
    UseFolder("case" + std::to_string(++round) + "\\server");
    std::uint64_t sequence = 10;
    for (const char* v : {"v1", "v2", "v3"}) {
      Put("a.dll", v);
      Sign(sequence);
      sequence += 10;
    }
    const std::string planted =
        reason == std::string("unsigned") ? WithoutSignature(SignedList("key.pem", 25, "v1"))
        : reason == std::string("not signed with this key") ? SignedList("other.pem", 25, "v1")
                                                            : Read(copyOf10);
    Put("publications\\25.manifest", planted);

    const ToolRun run = Publish({"prune", server_, "--keep", "2", "--pubkey", key_});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.err.find("25.manifest ignored: " + std::string(reason)), std::string::npos) << run.err;
    EXPECT_FALSE(Has(Object("v1"))) << "publication 10 is outside the window of 30 and 20";
    EXPECT_EQ(Read(Object("v2")), "v2");
    EXPECT_EQ(Read(Object("v3")), "v3");
    EXPECT_FALSE(Has("publications\\10.manifest"));
    EXPECT_TRUE(Has("publications\\20.manifest"));
    EXPECT_TRUE(Has("publications\\30.manifest"));
    EXPECT_EQ(Read("publications\\25.manifest"), planted) << "a refused list is never removed";

    // status names it too, and leaves it out.
    const ToolRun checked = Publish({"status", server_, "--pubkey", key_});
    EXPECT_EQ(checked.code, 1);
    EXPECT_NE(checked.err.find("25.manifest ignored: " + std::string(reason)), std::string::npos);
    EXPECT_NE(checked.out.find("publications kept: 2 (1 more ignored), verified"), std::string::npos)
        << checked.out;
    EXPECT_EQ(checked.out.find("  25:"), std::string::npos) << checked.out;
    const ToolRun unchecked = Publish({"status", server_});
    EXPECT_NE(unchecked.out.find("unverified"), std::string::npos) << unchecked.out;
  }
}

// A current list that is not this key's stops the prune: nothing is removed.
TEST_F(KeptPublicationsFolder, PruneNeedsACurrentListOfTheKey) {
  Put("a.dll", "v1");
  Sign(10);
  Put("a.dll", "v2");
  Sign(20);
  Put("vxupdate.manifest", SignedList("other.pem", 30, "v3"));
  const ToolRun run = Publish({"prune", server_, "--keep", "1", "--pubkey", key_});
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.err.find("is refused (not signed with this key"), std::string::npos) << run.err;
  EXPECT_EQ(Read(Object("v1")), "v1");
  EXPECT_TRUE(Has("publications\\10.manifest"));
  const ToolRun noKey = Publish({"prune", server_, "--keep", "1"});
  EXPECT_EQ(noKey.code, 2);
  EXPECT_NE(noKey.err.find("prune needs --pubkey KEY"), std::string::npos) << noKey.err;
}

}  // namespace
}  // namespace vx::publish
