// The root's commands and the delegated signing, through the command line
// as the publisher types it; each list is then read as a desk reads it.
#include <gtest/gtest.h>

#include <sstream>

#include "commands/command_table.h"
#include "keys/signing_key.h"
#include "support/temp_folder.h"
#include "sys/files.h"
#include "tools/test_paths.h"
#include "trust/signed_list.h"

namespace vx::publish {
namespace {

// Runs the publisher's commands in-process at a fixed time and checks their exit codes, their
// messages and the list they leave behind. Commands hand results on through files in a temporary
// folder: delegate writes a delegation, sign or renew builds it into the sales list, and
// rotate-root prints a step that the next delegate reads. The first test follows one folder
// through a delegation, a root rotation and a renewal, so its steps depend on their order. The
// second collects refusals, which must leave no list, and ends with a signing that succeeds with a
// warning.
const FileTime kNow = CivilToFileTime({2025, 3, 1, 9, 30, 5});

// The code starts at -1, which no test here expects, so a run that never set it cannot pass.
struct ToolRun {
  int code = -1;
  std::string out;
  std::string err;
};

ToolRun Publish(const std::vector<std::string>& args) {
  std::ostringstream out;
  std::ostringstream err;
  ToolRun run;
  run.code = RunCommandLine(args, kNow, out, err);
  run.out = out.str();
  run.err = err.str();
  return run;
}

class Delegated : public ::testing::Test {
 protected:
  // Each test gets its own folder and newly generated keys. The folder's name matters: "sales" is
  // the scope that the delegations and the desk's judgement are matched against.
  void SetUp() override {
    ASSERT_TRUE(CreateFolders(folder_ / "sales"));
    ASSERT_TRUE(WriteWholeFile(folder_ / "sales\\sales.exe", "abc"));
    for (const char* name : {"root.pem", "root2.pem", "signing.pem", "other.pem"}) {
      const std::vector<std::string> args = {"keygen", Path(name)};
      ASSERT_EQ(Publish(args).code, 0) << name;
    }
  }
  std::string Path(const std::string& name) { return test::ToolPath(folder_ / name); }
  // ASSERT macros cannot be used in a function that returns a value, so a key that does not load
  // is recorded as a failure and an empty key is returned.
  P256PublicKey PublicOf(const std::string& name) {
    std::string error;
    const auto key = SigningKey::FromPem(ReadWholeFile(folder_ / name).value_or(""), error);
    EXPECT_TRUE(key) << error;
    return key ? key->Public() : P256PublicKey{};
  }
  // The current list as a desk pinned to root.pem reads it.
  SignedListFacts DeskView() {
    // The pin stays root.pem even after the rotation, so a list under root2 verifies only if it
    // carries the step from one root to the other.
    const P256PublicKey root = PublicOf("root.pem");
    return VerifySignedList(ReadWholeFile(folder_ / "sales\\vxupdate.manifest").value_or(""), &root,
                            [] { return std::optional<std::string>(); });
  }

  test::TempFolder folder_;
};

TEST_F(Delegated, SignsUnderADelegationAndARotation) {
  ToolRun run = Publish({"delegate", Path("root.pem"), Path("signing.pem"), "--generation", "1", "--expires",
                         "2025-06-30", "--scope", "sales", "--out", Path("d1")});
  ASSERT_EQ(run.code, 0) << run.err;
  run = Publish({"sign", Path("sales"), "--key", Path("signing.pem"), "--delegation", Path("d1")});
  ASSERT_EQ(run.code, 0) << run.err;
  SignedListFacts facts = DeskView();
  ASSERT_EQ(facts.Signature, SignatureCheck::Valid) << facts.KeyProblem;
  // Stops the test here if the list has no delegation, since the next line dereferences it.
  ASSERT_TRUE(facts.Parsed.Value.Delegation);
  EXPECT_EQ(facts.Parsed.Value.Delegation->Generation, 1u);
  // The default stored sequence and keys stand for a desk that has recorded nothing yet.
  EXPECT_EQ(JudgeSignedList(facts, {"sales", true}, kNow, StoredSequence{}, StoredKeys{}, 0),
            ManifestVerdict::Accepted);
  run = Publish({"status", Path("sales"), "--pubkey", Path("root.pem")});
  EXPECT_EQ(run.code, 0) << run.err;
  // A bare date means midnight UTC at its start: 2025-06-30 becomes 2025-06-30T00:00:00Z.
  EXPECT_NE(run.out.find("key generation 1, scope sales, delegation expires 2025-06-30T00:00:00Z"),
            std::string::npos)
      << run.out;

  // The root hands on to root2, which delegates generation 2.
  run = Publish({"rotate-root", Path("root.pem"), Path("root2.pem")});
  ASSERT_EQ(run.code, 0) << run.err;
  // rotate-root prints the step to standard output; saved to a file, it is what --roots takes
  // below.
  ASSERT_TRUE(WriteWholeFile(folder_ / "roots", run.out));
  run = Publish({"delegate", Path("root2.pem"), Path("signing.pem"), "--generation", "2", "--expires",
                 "2025-06-30T12:00:00Z", "--roots", Path("roots"), "--out", Path("d2")});
  ASSERT_EQ(run.code, 0) << run.err;
  // The same command succeeds further down, once a list signed under d2 has become the current
  // one.
  run = Publish({"renew", Path("sales"), "--key", Path("signing.pem"), "--delegation", Path("d2")});
  ASSERT_EQ(run.code, 1) << "the current list was delegated by root, not root2: " << run.err;
  // The earlier lists do not verify from root2 (warnings), so the sequence is given.
  run = Publish({"sign", Path("sales"), "--key", Path("signing.pem"), "--delegation", Path("d2"),
                 "--sequence", "20250301093006"});
  // The given sequence is one above 20250301093005, the number that kNow yields for the first
  // list.
  ASSERT_EQ(run.code, 0) << run.err;
  facts = DeskView();
  ASSERT_EQ(facts.Signature, SignatureCheck::Valid) << facts.KeyProblem;
  // The desk starts at root.pem and ends at root2.pem, by way of the single step counted below.
  EXPECT_EQ(facts.Root, PublicOf("root2.pem"));
  EXPECT_EQ(facts.Parsed.Value.RootSteps.size(), 1u);
  run = Publish({"renew", Path("sales"), "--key", Path("signing.pem"), "--delegation", Path("d2")});
  ASSERT_EQ(run.code, 0) << run.err;
  facts = DeskView();
  // Valid from root.pem again, so renewing kept the root step as well as the delegation.
  EXPECT_EQ(facts.Signature, SignatureCheck::Valid) << facts.KeyProblem;
  EXPECT_EQ(facts.Parsed.Value.Delegation->Generation, 2u);
}

TEST_F(Delegated, RefusesWhatADeskWouldRefuse) {
  ASSERT_EQ(Publish({"delegate", Path("root.pem"), Path("signing.pem"), "--generation", "1", "--expires",
                     "2025-06-30", "--scope", "stock", "--out", Path("stock")})
                .code,
            0);
  // No scope is given, and the last signing shows that such a delegation serves sales too. It
  // expires less than four days after kNow.
  ASSERT_EQ(Publish({"delegate", Path("root.pem"), Path("signing.pem"), "--generation", "1", "--expires",
                     "2025-03-05", "--out", Path("soon")})
                .code,
            0);
  std::string tampered = ReadWholeFile(folder_ / "stock").value_or("");
  // Both strings are 7 characters long, so only the scope's letters change and the root's
  // signature no longer fits. If " stock " were not found, replace would throw and fail the test.
  tampered.replace(tampered.find(" stock "), 7, " sales ");
  ASSERT_TRUE(WriteWholeFile(folder_ / "tampered", tampered));
  const std::string sales = Path("sales");
  struct Case {
    std::vector<std::string> args;
    // 2 is for a command line that is itself wrong, such as generation 0, June 31 or a missing
    // argument; 1 is for a well-formed command refused for what its files or dates say.
    int code;
    const char* says;
  };
  const Case cases[] = {
      {{"delegate", Path("root.pem"), Path("signing.pem"), "--generation", "1", "--expires", "2025-02-28"},
       1,
       "expired already"},
      {{"delegate", Path("root.pem"), Path("signing.pem"), "--generation", "0", "--expires", "2025-06-30"},
       2,
       "--generation"},
      {{"delegate", Path("root.pem"), Path("signing.pem"), "--expires", "2025-06-30"}, 2, "--generation"},
      {{"delegate", Path("root.pem"), Path("signing.pem"), "--generation", "1", "--expires", "2025-06-31"},
       2,
       "--expires"},
      {{"delegate", Path("root.pem"), Path("signing.pem"), "--generation", "1", "--expires", "2025-06-30",
        "--roots", Path("stock")},
       1,
       "--roots"},
      {{"sign", sales, "--key", Path("signing.pem"), "--delegation", Path("stock")},
       1,
       "is for scope \"stock\""},
      {{"sign", sales, "--key", Path("other.pem"), "--delegation", Path("soon")}, 1, "another key"},
      {{"sign", sales, "--key", Path("signing.pem"), "--delegation", Path("tampered")}, 1, "not signed"},
      {{"sign", sales, "--key", Path("signing.pem"), "--delegation", Path("nothing")}, 1, "cannot read"},
      {{"rotate-root", Path("root.pem"), Path("root.pem")}, 1, "is the current root"},
      {{"rotate-root", Path("root.pem")}, 2, "rotate-root takes"},
  };
  for (const Case& c : cases) {
    const ToolRun run = Publish(c.args);
    EXPECT_EQ(run.code, c.code) << c.args[0] << " " << c.says << ": " << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    // Holds for each case only because nothing has signed the folder yet; the successful signing
    // has to stay after this loop.
    EXPECT_FALSE(FileExists(folder_ / "sales\\vxupdate.manifest")) << c.says;
  }
  // Signed all the same when the delegation runs out within 14 days, with a warning.
  const ToolRun run = Publish({"sign", sales, "--key", Path("signing.pem"), "--delegation", Path("soon")});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_NE(run.err.find("warning: the delegation of generation 1 expires 2025-03-05T00:00:00Z"),
            std::string::npos)
      << run.err;
}

}  // namespace
}  // namespace vx::publish
