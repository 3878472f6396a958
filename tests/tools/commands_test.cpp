/*
 * Runs the vxpublish command line in this process, with a fixed time and captured streams, and
 * judges it by exit code, output and the server folder it leaves behind. The first tests need no
 * folder: they cover the default sequence, refused words, help and version. The PublishFolder
 * tests fill a temporary server folder, sign it with a fixture key and read back the list, the
 * objects stored under their SHA-256 and the kept copies in publications. Steps within a test
 * build on one another, since a signing takes the list already there as the earlier publication
 * and refuses a lower sequence.
 */
#include "commands/command_table.h"
#include "publication/publication_folder.h"
#include "publication/rollout_publishing.h"

#include <gtest/gtest.h>

#include <sstream>

#include "keys/private_key_pem.h"
#include "keys/signing_key.h"
#include "support/openssl_env.h"
#include "support/temp_folder.h"
#include "sys/files.h"
#include "tools/test_paths.h"
#include "trust/ecdsa_verify.h"
#include "trust/manifest.h"
#include "trust/sha256.h"
#include "vx_version.h"
#include "worker/fetch/patch_decoder.h"

namespace vx::publish {
namespace {

// The 1234567 ticks of 100 ns are a fraction of about 0.12 seconds, so that the tests also show
// fractions being dropped from sequences and expiry times.
const FileTime kNow = CivilToFileTime({2025, 3, 1, 9, 30, 5}) + 1234567;

// code starts at -1, apart from the 0, 1 and 2 that the tests expect for done, failed and wrongly
// asked.
struct ToolRun {
  int code = -1;
  std::string out;
  std::string err;
};

// Runs one command line. Unless a test passes another time, its runs all happen at kNow, so two
// signings without --sequence would get the same number from the clock, and only the list already
// published pushes the second one on.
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
  // The digits of the UTC time, year first, read as one number: 2025-03-01 09:30:05 gives
  // 20250301093005. Later times therefore give larger numbers.
  EXPECT_EQ(SequenceFromTime(kNow), 20250301093005u);
  EXPECT_EQ(SequenceFromTime(CivilToFileTime({9999, 12, 31, 23, 59, 59})), 99991231235959u);
  EXPECT_EQ(DefaultSequence(kNow, std::nullopt), 20250301093005u);
  EXPECT_EQ(DefaultSequence(kNow, 20250301093004u), 20250301093005u);
  // The clock's number is taken only when it is larger than the earlier one; otherwise the earlier
  // one plus 1 is used, even where the result no longer reads as a time, as in the next line.
  EXPECT_EQ(DefaultSequence(kNow, 20250301093005u), 20250301093006u) << "two publications in one second";
  EXPECT_EQ(DefaultSequence(kNow, 99999999999999999u), 100000000000000000u);
  // The earlier sequence is the largest 64-bit number, and adding 1 would wrap to 0, so the time
  // is used instead.
  EXPECT_EQ(DefaultSequence(kNow, 18446744073709551615u), 20250301093005u) << "no overflow past the largest";
}

TEST(PublishCommandLine, RefusesWhatItCannotDo) {
  // The words and a part of the message they must bring. The test creates neither the folder nor
  // the key, so these refusals come from the words alone. The numbers sit just past their limits:
  // 0 and 3651 days, 101 percent, and 18446744073709551616, one more than 64 bits hold. "7d" and
  // "5%" show that a number with something after it is refused whole.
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
      {{"sign", "folder", "--key", "k.pem", "--scope", "a/b"}, "--scope"},
      {{"sign", "folder", "--key", "k.pem", "--scope", ""}, "--scope"},
      {{"prune", "folder"}, "--keep"},
      {{"prune", "folder", "--keep", "0"}, "--keep"},
      {{"prune", "folder", "--keep", "x"}, "--keep"},
      {{"prune", "--keep", "2"}, "one server folder"},
      {{"prune", "folder", "--keep", "2", "--key", "k.pem"}, "unknown option"},
      {{"sign", "folder", "--key", "k.pem", "--rollout", "101"}, "--rollout"},
      {{"sign", "folder", "--key", "k.pem", "--rollout", "5%"}, "--rollout"},
      {{"sign", "folder", "--key", "k.pem", "--rollout", "-1"}, "--rollout"},
      {{"status"}, "one server folder"},
      {{"status", "a", "b"}, "one server folder"},
      {{"status", "folder", "--rollout", "5"}, "unknown option"},
  };
  for (const auto& [args, part] : cases) {
    const ToolRun run = Publish(args);
    // 2 marks a bad command line. A well-formed one that fails on its files gives 1, as
    // MissingFolderOrKeyFails shows.
    EXPECT_EQ(run.code, 2) << part;
    EXPECT_NE(run.err.find(part), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("usage:"), std::string::npos);
  }
}

// Help and the version, asked for in any of the usual ways, go to standard
// output and exit 0; the same words misused are a bad command line.
TEST(PublishCommandLine, AnswersHelpAndVersion) {
  const std::string version = "vxpublish " + std::to_string(VX_VERSION_MAJOR) + "." +
                              std::to_string(VX_VERSION_MINOR) + "." + std::to_string(VX_VERSION_PATCH);
  // An empty list of parts means that just the version at the start of the output is checked,
  // which the loop does for all the cases.
  const std::pair<std::vector<std::string>, std::vector<const char*>> answered[] = {
      // the words, what the output holds
      {{"--help"},
       {"usage:", "vxpublish sign SERVERFOLDER", "vxpublish census LOG", "vxpublish version | --version"}},
      {{"-h"}, {"usage:", "vxpublish check URL", "vxpublish help [COMMAND]"}},
      {{"help"}, {"usage:", "vxpublish keygen KEYFILE", "vxpublish prune"}},
      {{"help", "sign"}, {"usage:", "vxpublish sign SERVERFOLDER", "--rollout P"}},
      {{"sign", "--help"}, {"vxpublish sign SERVERFOLDER"}},
      {{"check", "-h"}, {"vxpublish check URL"}},
      {{"--help", "renew"}, {"vxpublish renew SERVERFOLDER"}},
      {{"help", "help"}, {"vxpublish help [COMMAND]"}},
      {{"--version"}, {}},
      {{"version"}, {}},
  };
  for (const auto& [args, parts] : answered) {
    const ToolRun run = Publish(args);
    EXPECT_EQ(run.code, 0) << args[0];
    EXPECT_EQ(run.err, "") << args[0];
    // rfind from position 0 can match only at the very start, so this tests that the output begins
    // with the version.
    EXPECT_EQ(run.out.rfind(version, 0), 0u) << "the version first, in the usual form: " << run.out;
    for (const char* part : parts)
      EXPECT_NE(run.out.find(part), std::string::npos) << part << "\n" << run.out;
  }
  EXPECT_EQ(Publish({"--version"}).out, version + "\n");
  // Help for one command must leave the other commands out; the table above can only show what is
  // there, not what is missing.
  EXPECT_EQ(Publish({"help", "sign"}).out.find("vxpublish census"), std::string::npos) << "only sign's lines";

  // A refusal puts nothing on standard output, so a script that captures the output does not take
  // an error for an answer. "-v" is refused like an unknown command and is no short form of
  // --version.
  const std::pair<std::vector<std::string>, const char*> refused[] = {
      {{"help", "publish"}, "unknown command \"publish\""},
      {{"help", "sign", "check"}, "at most one"},
      {{"-h", "sign", "--key"}, "at most one"},
      {{"--version", "now"}, "nothing after it"},
      {{"-v"}, "unknown command"},
  };
  for (const auto& [args, part] : refused) {
    const ToolRun run = Publish(args);
    EXPECT_EQ(run.code, 2) << part;
    EXPECT_EQ(run.out, "") << part;
    EXPECT_NE(run.err.find(part), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("usage:"), std::string::npos) << run.err;
  }
}

// Gives each test a server folder and a key of its own. The tests reach the files through folder_,
// while the command gets the same places as the strings server_ and key_, in the form of a command
// line argument.
class PublishFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    VX_REQUIRE_OPENSSL_FIXTURE();
    // Makes server and server\sub together. Put only writes files, so a test that wants another
    // folder must have it made first, as ADamagedObjectStopsTheSigning does for objects.
    ASSERT_TRUE(CreateFolders(folder_ / "server\\sub"));
    server_ = test::ToolPath(folder_ / "server");
    // The key in this case's own folder: its record (KEY.state) is kept beside it.
    ASSERT_TRUE(WriteWholeFile(folder_ / "key.pem", test::OpensslFixture("key.pem")));
    key_ = test::ToolPath(folder_ / "key.pem");
    std::string error;
    // The public half is read straight from the same PEM, so the tests can verify a signature
    // without relying on the tool's own word.
    const auto key = SigningKey::FromPem(test::OpensslFixture("key.pem"), error);
    ASSERT_TRUE(key) << error;
    publicKey_ = key->Public();
  }
  // Writes the file and then sets its time; the other way round, the write would replace the time.
  // The times matter because the list records them.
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

// The list, signed inside, with every file's object and the kept copy.
TEST_F(PublishFolder, WritesTheSignedListObjectsAndTheKeptCopy) {
  // The time is 09:12:33.75, and the list must say 09:12:33Z.
  Put("sales.exe", "abc", CivilToFileTime({2025, 3, 1, 9, 12, 33}) + 7'500'000);  // fraction cut
  Put("sub\\My File.dat", "", CivilToFileTime({1999, 12, 31, 23, 59, 59}));
  Put("vxupdate.manifest.sig", "stale", kNow);  // the outputs are never listed
  Put("vxupdate.manifest.tmp", "stale", kNow);

  // With the sequence and the expiry given, the signed part of the list is the same on each run
  // and can be compared byte for byte.
  const ToolRun run =
      Publish({"sign", server_, "--key", key_, "--sequence", "42", "--expires-at", "2030-01-01T00:00:00Z"});
  ASSERT_EQ(run.code, 0) << run.err;
  const std::string text = Read("vxupdate.manifest");
  // Paths are written in lower case with / between folders and %20 for a blank, so "sub\My
  // File.dat" becomes sub/my%20file.dat. Without --scope, the scope is the name of the server
  // folder.
  const std::string body =
      "vxupdate-manifest 2\n"
      "sequence 42\n"
      "expires 2030-01-01T00:00:00Z\n"
      "scope server\n"
      "file sales.exe 3 2025-03-01T09:12:33Z "
      "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad\n"
      "file sub/my%20file.dat 0 1999-12-31T23:59:59Z "
      "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855\n";
  // Just the start is compared, since the signature line follows the body; that line is split off
  // and verified below.
  ASSERT_EQ(text.substr(0, body.size()), body);
  std::string problem;
  const auto split = SplitSignatureLine(text, problem);
  ASSERT_TRUE(split) << problem;
  // The signature must cover the body to its last newline, no more and no less, for the check
  // below to hold.
  EXPECT_EQ(split->Signed, body);
  EXPECT_EQ(VerifyEcdsaP256Sha256(publicKey_, split->Signature, body), SignatureCheck::Valid);
  EXPECT_EQ(Read("objects\\ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"), "abc");
  EXPECT_EQ(Read("objects\\e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"), "");
  EXPECT_EQ(Read("publications\\42.manifest"), text);
  EXPECT_NE(run.err.find("My File.dat"), std::string::npos) << "an upper-case name deserves a warning";
  // The list's temporary has a name of its own; a file at the name earlier
  // releases used is neither listed nor written through.
  EXPECT_EQ(Read("vxupdate.manifest.tmp"), "stale");
  EXPECT_NE(run.out.find("scope server"), std::string::npos) << run.out;

  // Signing again lists the same files: objects and kept lists are not
  // published, and the objects are left as they are.
  ASSERT_TRUE(SetLastWriteTime(
      folder_ / "server\\objects\\ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad", kNow));
  // No --sequence this time: the number from the clock is far above 42, so the signing is
  // accepted.
  const ToolRun again = Publish({"sign", server_, "--key", key_, "--scope", "Sales App"});
  ASSERT_EQ(again.code, 0) << again.err;
  const ManifestParse parsed = ParseManifest(Read("vxupdate.manifest"));
  ASSERT_TRUE(parsed.Ok()) << parsed.Detail;
  EXPECT_EQ(parsed.Value.Entries.size(), 2u);
  EXPECT_EQ(parsed.Value.Scope, "sales%20app");
  // Both files are unchanged and their objects exist, so nothing is stored. The object's time, set
  // to kNow just before, shows in the next check that it was not written again.
  EXPECT_NE(again.out.find(", 0 new objects"), std::string::npos) << again.out;
  EXPECT_EQ(
      GetLastWriteTime(folder_ /
                       "server\\objects\\ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"),
      kNow);
}

// A publication in progress: a file uploaded but not yet signed changes
// nothing a desk reads; signing adds its object and moves the list.
TEST_F(PublishFolder, UploadsBetweenSigningsLeaveThePublishedListWhole) {
  Put("a.dll", "v1", kNow);
  ASSERT_EQ(Publish({"sign", server_, "--key", key_, "--sequence", "1"}).code, 0);
  // The list is compared as bytes before and after the upload, since a desk reads this file and
  // not the folder's contents.
  const std::string v1 = Read("vxupdate.manifest");
  Put("a.dll", "v2", kNow);
  EXPECT_EQ(Read("vxupdate.manifest"), v1);
  // Objects are named by their content, so the upload of v2 under the name a.dll cannot disturb
  // the v1 bytes that the published list points to.
  EXPECT_EQ(Read("objects\\" + DigestHex(*Sha256Of("v1"))), "v1") << "the object of the list still served";
  ASSERT_EQ(Publish({"sign", server_, "--key", key_, "--sequence", "2"}).code, 0);
  EXPECT_EQ(Read("objects\\" + DigestHex(*Sha256Of("v1"))), "v1");
  EXPECT_EQ(Read("objects\\" + DigestHex(*Sha256Of("v2"))), "v2");
  EXPECT_EQ(Read("publications\\1.manifest"), v1);
}

TEST_F(PublishFolder, ADamagedObjectStopsTheSigning) {
  Put("a.dll", "v1", kNow);
  ASSERT_TRUE(CreateFolders(folder_ / "server\\objects"));
  // An object that bears the hash of "v1" but holds other bytes. Reusing it by name would publish
  // a list whose file no desk could verify.
  Put("objects\\" + DigestHex(*Sha256Of("v1")), "v1 but longer", kNow);
  const ToolRun run = Publish({"sign", server_, "--key", key_});
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.err.find("remove it and sign again"), std::string::npos) << run.err;
  // The damage is found before the list is written, so the folder does not end up with a list that
  // names a bad object.
  EXPECT_FALSE(FileExists(folder_ / "server\\vxupdate.manifest"));
}

// prune keeps every object that the current list or one of the newest N
// publications names, and nothing else of its own.
TEST_F(PublishFolder, PruneKeepsTheObjectsOfTheLastPublications) {
  const std::string versions[] = {"v1", "v2", "v3", "v4"};
  // The four builds become publications 10 to 13. same.dll is the same in each of them, so its one
  // object is named by all four lists.
  std::uint64_t sequence = 10;
  for (const std::string& v : versions) {
    Put("a.dll", v, kNow);
    Put("same.dll", "unchanged", kNow);
    ASSERT_EQ(Publish({"sign", server_, "--key", key_, "--sequence", std::to_string(sequence++)}).code, 0);
  }
  Put("objects\\notes.txt", "not an object", kNow);
  // Gives the path of the object that holds these bytes, which lets the checks below speak of
  // contents instead of hashes.
  const auto object = [&](const std::string& bytes) { return "objects\\" + DigestHex(*Sha256Of(bytes)); };

  // Keeping 2 leaves publications 12 and 13, and with them the objects of v3, v4 and same.dll.
  // Those of v1 and v2 are the 2 removed.
  const ToolRun run = Publish({"prune", server_, "--keep", "2", "--pubkey", key_});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(Read(object("v4")), "v4");
  EXPECT_EQ(Read(object("v3")), "v3");
  EXPECT_EQ(Read(object("unchanged")), "unchanged");
  EXPECT_FALSE(FileExists(folder_ / ("server\\" + object("v2"))));
  EXPECT_FALSE(FileExists(folder_ / ("server\\" + object("v1"))));
  // The name is no SHA-256, so prune does not take the file for an object and leaves it.
  EXPECT_EQ(Read("objects\\notes.txt"), "not an object");
  EXPECT_FALSE(FileExists(folder_ / "server\\publications\\10.manifest"));
  EXPECT_FALSE(FileExists(folder_ / "server\\publications\\11.manifest"));
  EXPECT_TRUE(FileExists(folder_ / "server\\publications\\12.manifest"));
  EXPECT_NE(run.out.find("removed 2 objects"), std::string::npos) << run.out;

  // Rolled back: v2 signed again is the current list and keeps its object
  // even with --keep 1. A copy of an older list planted under a newer name
  // is not this key's publication of that sequence: it is named, holds no
  // object and stays.
  Put("a.dll", "v2", kNow);
  // The object of v2 went with the first prune, so this signing has to store it anew.
  ASSERT_EQ(Publish({"sign", server_, "--key", key_, "--sequence", "20"}).code, 0);
  ASSERT_TRUE(
      WriteWholeFile(folder_ / "server\\publications\\99.manifest", Read("publications\\13.manifest")));
  const ToolRun rolledBack = Publish({"prune", server_, "--keep", "1", "--pubkey", key_});
  ASSERT_EQ(rolledBack.code, 0) << rolledBack.err;
  EXPECT_NE(rolledBack.err.find("99.manifest ignored"), std::string::npos) << rolledBack.err;
  EXPECT_EQ(Read(object("v2")), "v2");
  // 99.manifest is a copy of publication 13, which names v4. Had it counted as the newest
  // publication, this object would have been kept.
  EXPECT_FALSE(FileExists(folder_ / ("server\\" + object("v4"))));
  EXPECT_FALSE(FileExists(folder_ / ("server\\" + object("v3"))));
  EXPECT_TRUE(FileExists(folder_ / "server\\publications\\99.manifest"));

  // A kept list that cannot be read is named and left alone; the prune goes on.
  ASSERT_TRUE(WriteWholeFile(folder_ / "server\\publications\\100.manifest", "garbage"));
  const ToolRun broken = Publish({"prune", server_, "--keep", "1", "--pubkey", key_});
  EXPECT_EQ(broken.code, 0) << broken.err;
  // The unreadable list is reported, but the exit code stays 0 and the object of the current list
  // is still there.
  EXPECT_NE(broken.err.find("100.manifest ignored: unsigned"), std::string::npos) << broken.err;
  EXPECT_EQ(Read(object("v2")), "v2");
  EXPECT_EQ(Read("publications\\100.manifest"), "garbage");
}

// Bytes that do not compress on their own, so a patch is small only
// because it finds the old file's bytes.
std::string Noise(std::uint32_t seed, std::size_t size) {
  std::string out;
  // The steps below turn a state of 0 into 0 again and would yield nothing but zero bytes; the + 1
  // keeps seed 0 away from that.
  std::uint32_t x = seed * 2654435761u + 1;
  while (out.size() < size) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    out += static_cast<char>(x & 0xFF);
  }
  return out;
}

// Applies a patch to base the way a receiver does, through PatchDecoder, and returns the result.
// The decoder writes into a sink, here one that gathers the bytes in a string. A patch that fails
// on the way or at its end gives "<failed>", which cannot equal the large file the test expects.
std::string Rebuilt(const std::string& base, const std::string& patch, std::size_t size) {
  std::string out;
  struct Collect : net::BodySink {
    std::string& out;
    explicit Collect(std::string& o) : out(o) {}
    bool Write(const char* data, std::size_t n) override {
      out.append(data, n);
      return true;
    }
  } sink(out);
  PatchDecoder decoder(base, size, sink);
  // Finish must be asked as well: taking the bytes without complaint does not yet show that the
  // patch was complete.
  if (!decoder.Write(patch.data(), patch.size()) || decoder.Finish() != PatchError::None) return "<failed>";
  return out;
}

// Every changed file gets a patch from each older object of the kept
// publications, stored under its own SHA-256, that rebuilds the new bytes;
// signing again reuses them, --no-patches lists none, and prune keeps the
// patch objects the kept lists name.
TEST_F(PublishFolder, PatchesFromEveryKeptBuildToTheNewOne) {
  // 98304 bytes. v2 and v3 each change 100 bytes in place, at 5000 and at 60000, so the length and
  // the position of the rest stay the same and a patch has little to carry.
  const std::string v1 = Noise(1, 96 * 1024);
  std::string v2 = v1;
  v2.replace(5000, 100, Noise(2, 100));
  std::string v3 = v2;
  v3.replace(60000, 100, Noise(3, 100));
  const std::string small1 = "tiny";
  const std::string small2 = "tin2";
  // The small file does not change in the last build, so its only change is from "tiny" to "tin2".
  const std::pair<std::string, std::string> builds[] = {{v1, small1}, {v2, small2}, {v3, small2}};
  std::uint64_t sequence = 10;
  ToolRun run;
  for (const auto& [big, small] : builds) {
    Put("app.exe", big, kNow);
    Put("small.dll", small, kNow);
    run = Publish({"sign", server_, "--key", key_, "--sequence", std::to_string(sequence++)});
    ASSERT_EQ(run.code, 0) << run.err;
  }
  // run holds the last signing, of v3. The 2 patches lead to it from v1 and from v2; small.dll
  // adds none.
  EXPECT_NE(run.out.find("patches: 2 listed"), std::string::npos) << run.out;
  ManifestParse parsed = ParseManifest(Read("vxupdate.manifest"));
  ASSERT_TRUE(parsed.Ok()) << parsed.Detail;
  // A copy and not a pointer into parsed, because parsed is filled again below while the patches
  // of this list are still needed at the end.
  const ManifestEntry app = *parsed.Value.Find("app.exe");
  ASSERT_EQ(app.Patches.size(), 2u);
  // The list in braces needs one pointer type: v1 is const and v2 is not, hence the cast.
  for (const std::string* base : {&v1, static_cast<const std::string*>(&v2)}) {
    const ManifestPatch* patch = app.PatchFrom(*Sha256Of(*base));
    ASSERT_NE(patch, nullptr);
    const std::string bytes = Read("objects\\" + DigestHex(patch->PatchDigest));
    EXPECT_EQ(static_cast<std::int64_t>(bytes.size()), patch->PatchSize);
    // At most 9829 bytes for a file of 98304.
    EXPECT_LT(bytes.size(), v3.size() / 10) << "a small change travels small";
    // Compared as a bool, so a failure prints true and false instead of 96 KB of noise.
    EXPECT_EQ(Rebuilt(*base, bytes, v3.size()) == v3, true);
  }
  // Not worth half of a 4-byte file: made, not listed, not stored.
  EXPECT_TRUE(parsed.Value.Find("small.dll")->Patches.empty());

  // Signed again unchanged: the same patches, none made or stored again.
  run = Publish({"sign", server_, "--key", key_, "--sequence", std::to_string(sequence++)});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_NE(run.out.find("patches: 2 listed"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("0 bytes of new patch objects"), std::string::npos) << run.out;
  // Equal digests and sizes in the same order: the earlier patches were taken over as they are.
  EXPECT_EQ(ParseManifest(Read("vxupdate.manifest")).Value.Find("app.exe")->Patches, app.Patches);

  // Rolled back to v1: it travels as a patch from v2 and v3.
  Put("app.exe", v1, kNow);
  ASSERT_EQ(Publish({"sign", server_, "--key", key_, "--sequence", std::to_string(sequence++)}).code, 0);
  parsed = ParseManifest(Read("vxupdate.manifest"));
  ASSERT_TRUE(parsed.Ok()) << parsed.Detail;
  EXPECT_EQ(parsed.Value.Find("app.exe")->Patches.size(), 2u);
  // The patches from v2 and v3 back to v1, kept to tell them from those in app, which lead to v3.
  const std::vector<ManifestPatch> rollback = parsed.Value.Find("app.exe")->Patches;

  // Prune keeps the patch objects of the kept lists, drops the others.
  ASSERT_EQ(Publish({"prune", server_, "--keep", "1", "--pubkey", key_}).code, 0);
  // Only the list just signed is left, so the patches it names stay. Those towards v3 were named
  // by the two lists before it, which are gone.
  for (const ManifestPatch& patch : rollback)
    EXPECT_TRUE(FileExists(folder_ / ("server\\objects\\" + DigestHex(patch.PatchDigest))));
  for (const ManifestPatch& patch : app.Patches)
    EXPECT_FALSE(FileExists(folder_ / ("server\\objects\\" + DigestHex(patch.PatchDigest))));

  // v1 is still in place and older builds may offer a base, but the option must leave every entry
  // without patches and the output without a line about them.
  run = Publish({"sign", server_, "--key", key_, "--no-patches", "--sequence", std::to_string(sequence++)});
  ASSERT_EQ(run.code, 0) << run.err;
  for (const ManifestEntry& entry : ParseManifest(Read("vxupdate.manifest")).Value.Entries)
    EXPECT_TRUE(entry.Patches.empty()) << entry.Path;
  EXPECT_EQ(run.out.find("patches:"), std::string::npos) << run.out;
}

TEST_F(PublishFolder, DefaultsAndOtherManifestName) {
  Put("a.dll", "x", kNow);
  const ToolRun run = Publish({"sign", server_, "--key", key_, "--name", "other.manifest"});
  ASSERT_EQ(run.code, 0) << run.err;
  const std::string text = Read("other.manifest");
  const ManifestParse parsed = ParseManifest(text);
  ASSERT_TRUE(parsed.Ok()) << parsed.Detail;
  // Nothing but the name is given, so the sequence is the time in kNow and the expiry lies 30 days
  // later, from 1 March to 31 March, with the fraction of a second dropped.
  EXPECT_EQ(parsed.Value.Sequence, 20250301093005u);
  EXPECT_EQ(FormatManifestTime(parsed.Value.Expires), "2025-03-31T09:30:05Z");
  EXPECT_EQ(parsed.Value.Entries.size(), 1u);
  std::string problem;
  const auto split = SplitSignatureLine(text, problem);
  ASSERT_TRUE(split) << problem;
  EXPECT_EQ(VerifyEcdsaP256Sha256(publicKey_, split->Signature, split->Signed), SignatureCheck::Valid);
  EXPECT_FALSE(FileExists(folder_ / "server\\other.manifest.sig")) << "no second file in format 2";
}

// IIS's web.config, in the site's folder or below it, is the server's own:
// never listed, in whatever letter case; names that only contain it are.
TEST_F(PublishFolder, TheWebServersSettingsFileIsNeverListed) {
  // The whole file name decides, without regard to case: web.config and sub\Web.Config stay out,
  // while a name with something before or after it is an ordinary file.
  Put("web.config", "<configuration/>", kNow);
  Put("sub\\Web.Config", "<configuration/>", kNow);
  Put("myweb.config", "a", kNow);
  Put("web.config.txt", "b", kNow);
  Put("sub\\web.config.d", "c", kNow);
  const ToolRun run = Publish({"sign", server_, "--key", key_});
  ASSERT_EQ(run.code, 0) << run.err;
  const ManifestParse parsed = ParseManifest(Read("vxupdate.manifest"));
  ASSERT_TRUE(parsed.Ok()) << parsed.Detail;
  std::vector<std::string> paths;
  for (const ManifestEntry& entry : parsed.Value.Entries) paths.push_back(entry.Path);
  // The comparison also fixes the order: entries are sorted by path, not in the order they were
  // written.
  EXPECT_EQ(paths, (std::vector<std::string>{"myweb.config", "sub/web.config.d", "web.config.txt"}));
}

TEST_F(PublishFolder, SequenceNeverGoesBelowThePublishedOne) {
  Put("a.dll", "x", kNow);
  // Fourteen nines are larger than any sequence made from a date, as if an admin had once chosen a
  // number by hand. The next default cannot come from the clock and is that number plus 1, with 15
  // digits.
  ASSERT_EQ(Publish({"sign", server_, "--key", key_, "--sequence", "99999999999999"}).code, 0);
  const ToolRun later = Publish({"sign", server_, "--key", key_});
  ASSERT_EQ(later.code, 0) << later.err;
  EXPECT_EQ(ParseManifest(Read("vxupdate.manifest")).Value.Sequence, 100000000000000u);

  const std::string before = Read("vxupdate.manifest");
  const ToolRun lower = Publish({"sign", server_, "--key", key_, "--sequence", "5"});
  // 1 and not 2: the words are right, but the list in the folder forbids this sequence.
  EXPECT_EQ(lower.code, 1);
  EXPECT_NE(lower.err.find("lower than"), std::string::npos) << lower.err;
  EXPECT_EQ(Read("vxupdate.manifest"), before) << "a refused publication leaves the folder as it was";
}

TEST_F(PublishFolder, MissingFolderOrKeyFails) {
  // Well-formed commands that fail on their files, hence 1: no such server folder, no such key,
  // and a key file that is encrypted.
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
  // keygen prints the public key as a setting line, and publickey must give the same line from the
  // file later, so the output of the first run need not be saved.
  EXPECT_EQ(made.out, PublicKeySettingLine(key->Public()) + "\n");
  EXPECT_EQ(Publish({"publickey", "--key", path}).out, made.out);

  // A second keygen at the same path must fail and leave the file alone: with the key lost, no
  // further list could be signed that checks against its public half.
  const ToolRun again = Publish({"keygen", path});
  EXPECT_EQ(again.code, 1);
  EXPECT_NE(again.err.find("already exists"), std::string::npos) << again.err;
  EXPECT_EQ(ReadWholeFile(folder_ / "new.pem"), pem) << "an existing key is never overwritten";
}

}  // namespace
}  // namespace vx::publish

namespace vx::publish {
namespace {

// A list that cannot be read is parsed as empty text, so the caller's checks fail in place of the
// read ending the test.
ManifestParse ReadList(const std::string& path) { return ParseManifest(ReadWholeFile(path).value_or("")); }

// A release staged over two builds: the stable set is the last full release
// with other files, a share changes only the rollout line (the salt stays),
// a re-sign without --rollout keeps the share, and prune keeps the stable
// set's objects; status tells the admin where the release stands.
TEST_F(PublishFolder, StagesAReleaseBesideTheLastFullOne) {
  // Signs with an explicit sequence, since all the runs happen at the same time, and passes on any
  // further options. It uses EXPECT because an ASSERT would need to return nothing, and this
  // lambda returns the run.
  const auto sign = [&](std::uint64_t sequence, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"sign", server_, "--key", key_, "--sequence", std::to_string(sequence)};
    args.insert(args.end(), extra.begin(), extra.end());
    const ToolRun run = Publish(args);
    EXPECT_EQ(run.code, 0) << run.err;
    return run;
  };
  const std::string list = test::ToolPath(folder_ / "server\\vxupdate.manifest");
  Put("a.dll", "v1", kNow);
  // Nothing was ever released in full, so there is no stable set to put beside the 5 percent: the
  // tool warns and the list has no stable entries.
  const ToolRun first = sign(10, {"--rollout", "5"});
  EXPECT_NE(first.err.find("no earlier full release"), std::string::npos) << first.err;
  EXPECT_TRUE(ReadList(list).Value.StableEntries.empty());
  sign(11);  // the weekly re-sign of a staged build must not finish its release
  ManifestParse parsed = ReadList(list);
  ASSERT_TRUE(parsed.Ok()) << parsed.Detail;
  ASSERT_TRUE(parsed.Value.Rollout) << "a re-sign of the staged files keeps the share";
  EXPECT_EQ(parsed.Value.Rollout->Percent, 5);
  // A share of 100 ends the staging and makes publication 12 the full release that the next staged
  // build falls back on.
  sign(12, {"--rollout", "100"});  // now v1 is a full release

  // A whole second later, because the list drops fractions and a smaller step would not show in
  // it.
  Put("a.dll", "v2", kNow + kTicksPerSecond);
  Put("b.dll", "new", kNow);
  sign(20, {"--rollout", "5"});
  parsed = ReadList(list);
  ASSERT_TRUE(parsed.Ok()) << parsed.Detail;
  ASSERT_TRUE(parsed.Value.Rollout);
  const std::string salt = parsed.Value.Rollout->Salt;
  EXPECT_EQ(salt, RolloutSaltFor(parsed.Value));
  EXPECT_EQ(parsed.Value.Entries.size(), 2u);
  // b.dll is new in this build, so the stable set has just a.dll with the bytes of v1.
  ASSERT_EQ(parsed.Value.StableEntries.size(), 1u) << "the files of publication 12";
  EXPECT_EQ(parsed.Value.StableEntries[0].Digest, *Sha256Of("v1"));

  const ToolRun widened = sign(21, {"--rollout", "50"});
  // The stable set still comes from publication 12: publication 20 lies between but was itself
  // staged, so it does not count as a full release.
  EXPECT_NE(widened.out.find("rollout 50%, stable set of publication 12 (1 files)"), std::string::npos)
      << widened.out;
  // Publication 21 as text, the measure for the two signings that follow: neither may change its
  // files or its stable set.
  const std::string staged = *ReadWholeFile(list);
  sign(22);  // the weekly re-sign
  const ManifestParse kept = ReadList(list);
  ASSERT_TRUE(kept.Ok());
  EXPECT_EQ(kept.Value.Rollout, (ManifestRollout{50, salt}));
  EXPECT_EQ(kept.Value.StableEntries, ParseManifest(staged).Value.StableEntries);
  // A share of 0 stops the release without withdrawing it: both sets stay in the list and the salt
  // is the same, so only the percentage differs.
  const ToolRun halted = sign(23, {"--rollout", "0"});
  parsed = ReadList(list);
  EXPECT_EQ(parsed.Value.Rollout, (ManifestRollout{0, salt}));
  EXPECT_EQ(parsed.Value.Entries, ParseManifest(staged).Value.Entries);
  EXPECT_EQ(parsed.Value.StableEntries.size(), 1u);

  // Prune keeps only the newest list, yet the stable set's object stays.
  ASSERT_EQ(Publish({"prune", server_, "--keep", "1", "--pubkey", key_}).code, 0);
  // a.dll itself holds v2 by now, so the stable entries of publication 23 are the only thing that
  // still names this object.
  EXPECT_EQ(Read("objects\\" + DigestHex(*Sha256Of("v1"))), "v1");

  const ToolRun status = Publish({"status", server_});
  EXPECT_EQ(status.code, 0) << status.err;
  // The 3 objects are v1, v2 and the one of b.dll. The prune before left one publication, and
  // status needs no key to tell all this.
  for (const char* part : {"sequence 23, 2 files", "share rollout 0%", "expires 2025-03-31T09:30:05Z",
                           "stable set 1 files", "publications kept: 1", "objects: 3 ("}) {
    EXPECT_NE(status.out.find(part), std::string::npos) << part << "\n" << status.out;
  }
}

}  // namespace
}  // namespace vx::publish
