/*
 * Checks the path of a signed list from its text to a verdict. VerifySignedList finds the
 * signature, in the text for format 2 or through a callback for format 1, checks it against a key
 * and parses the list only if it is valid. JudgeSignedList then weighs the resulting facts against
 * the desk's scope, the time and the sequence accepted before. The lists and keys come from
 * openssl fixtures, so each test that loads them first invokes VX_REQUIRE_OPENSSL_FIXTURE.
 */
#include "trust/signed_list.h"

#include <gtest/gtest.h>

#include "support/openssl_env.h"
#include "sys/base64.h"

namespace vx {
namespace {

// Lists the openssl command line signed (tests/support/openssl_fixture.sh):
// format 2 with its signature as the last line, format 1 with it apart.
struct Fixture {
  P256PublicKey Key;
  // A well-formed key that did not sign the lists, so checking with it gives Mismatch and not
  // BadEncoding.
  P256PublicKey Other;
  std::string List2;  // body and signature line
  std::string List1;
  // The bytes as they are in the .sig file, whereas the signature line of List2 carries them in
  // Base64.
  std::string List1Signature;
};

P256PublicKey KeyOf(const std::string& name) {
  const auto key = ParseP256PublicKeyBase64(test::OpensslFixtureLine(name));
  // Throws because ASSERT macros can be used only in functions returning void; gtest reports the
  // exception as a failure of the calling test.
  if (!key.Ok()) throw std::runtime_error("bad fixture key: " + key.Detail());
  return key.Value();
}

// The signature line is joined directly to the body, so the body has to end with its own line
// break.
Fixture Load() {
  return {KeyOf("key.b64"), KeyOf("other.b64"),
          test::OpensslFixture("list2.body") + "signature " +
              EncodeBase64(test::OpensslFixture("list2.sig")) + "\n",
          test::OpensslFixture("list1.txt"), test::OpensslFixture("list1.sig")};
}

// A time at which the format 2 list is still valid; the judging test below uses a date one month
// later for the expired case.
const FileTime kMarch2 = CivilToFileTime({2025, 3, 2, 0, 0, 0});

TEST(SignedList, SplitsVerifiesAndParsesEachFormat) {
  VX_REQUIRE_OPENSSL_FIXTURE();
  const Fixture f = Load();
  std::string tampered = f.List2;
  // The 13 characters are replaced by as many, so only the signed content changes and the
  // signature line stays intact. If the fixture no longer held this text, find would return npos
  // and replace would throw, so the case cannot pass unchanged.
  tampered.replace(tampered.find("sequence 2025"), 13, "sequence 2026");
  struct Case {
    const char* what;
    std::string text;
    const P256PublicKey* key;
    std::optional<std::string> detached;
    int detachedCalls;
    bool found;
    SignatureCheck check;
    int format;  // of the parsed list; 0: not parsed
  };
  // In the format 2 rows the detached value is a dummy that must not be asked for. A missing key
  // and a missing signature both end as BadEncoding; the found column tells them apart.
  const Case cases[] = {
      {"format 2 by the key", f.List2, &f.Key, "unused", 0, true, SignatureCheck::Valid, 2},
      {"format 2 by another key", f.List2, &f.Other, "unused", 0, true, SignatureCheck::Mismatch, 0},
      {"format 2 changed after signing", tampered, &f.Key, "unused", 0, true, SignatureCheck::Mismatch, 0},
      {"format 2 without a key", f.List2, nullptr, "unused", 0, true, SignatureCheck::BadEncoding, 0},
      {"format 1 with its .sig", f.List1, &f.Key, f.List1Signature, 1, true, SignatureCheck::Valid, 1},
      {"format 1 without its .sig", f.List1, &f.Key, std::nullopt, 1, false, SignatureCheck::BadEncoding, 0},
      {"format 1 with another list's .sig", f.List1, &f.Key, test::OpensslFixture("list2.sig"), 1, true,
       SignatureCheck::Mismatch, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int calls = 0;
    // The callback stands for fetching the .sig file. Counting its calls shows that it is asked
    // once for format 1 and not at all for format 2.
    const SignedListFacts facts = VerifySignedList(c.text, c.key, [&] {
      ++calls;
      return c.detached;
    });
    EXPECT_EQ(calls, c.detachedCalls);
    EXPECT_EQ(facts.SignatureFound, c.found);
    EXPECT_EQ(facts.SplitProblem, "");
    EXPECT_EQ(facts.Signature, c.check);
    if (c.format == 0) {
      // A list whose signature did not verify must leave no entries behind that a caller could
      // use.
      EXPECT_TRUE(facts.Parsed.Value.Entries.empty()) << "not parsed";
    } else {
      EXPECT_TRUE(facts.Parsed.Ok()) << facts.Parsed.Detail;
      EXPECT_EQ(facts.Parsed.Value.Format, c.format);
      EXPECT_EQ(facts.Parsed.Value.Entries.size(), 1u);
    }
  }
}

TEST(SignedList, AFormat2ListWithoutASignatureLineHasNoSignatureAndNeverAsksForOne) {
  VX_REQUIRE_OPENSSL_FIXTURE();
  const Fixture f = Load();
  const std::string body = test::OpensslFixture("list2.body");
  bool asked = false;
  // The callback offers the very signature that makes the complete list verify, so a verifier that
  // fell back to it would be noticed.
  const SignedListFacts facts = VerifySignedList(body, &f.Key, [&] {
    asked = true;
    return std::optional<std::string>(test::OpensslFixture("list2.sig"));
  });
  EXPECT_FALSE(asked) << "format 2 never has a second file";
  EXPECT_FALSE(facts.SignatureFound);
  EXPECT_NE(facts.SplitProblem, "");
  EXPECT_EQ(facts.Signature, SignatureCheck::BadEncoding);
  // A missing signature gets the same verdict as a wrong one, although scope and time would fit.
  EXPECT_EQ(JudgeSignedList(facts, {"sales", false}, kMarch2, std::nullopt), ManifestVerdict::BadSignature);
}

TEST(SignedList, JudgesTheVerifiedListAsTheDeskDoes) {
  VX_REQUIRE_OPENSSL_FIXTURE();
  const Fixture f = Load();
  const auto none = [] { return std::optional<std::string>(); };
  const SignedListFacts good = VerifySignedList(f.List2, &f.Key, none);
  const SignedListFacts forged = VerifySignedList(f.List2, &f.Other, none);
  const FileTime april = CivilToFileTime({2025, 4, 2, 0, 0, 0});
  // The sequence number of the fixture's format 2 list. An equal stored number is accepted, so a
  // desk can read the same list again; sequence + 1 makes the list older than the one last
  // accepted.
  const std::uint64_t sequence = 20250301093000u;
  struct Case {
    const char* what;
    const SignedListFacts* facts;
    DeskScope scope;
    FileTime now;
    std::optional<std::uint64_t> accepted;
    ManifestVerdict verdict;
  };
  // Each refused row differs from the first in one column, so its verdict can come only from that
  // column.
  const Case cases[] = {
      {"first ever", &good, {"sales", false}, kMarch2, std::nullopt, ManifestVerdict::Accepted},
      {"the same again", &good, {"sales", false}, kMarch2, sequence, ManifestVerdict::Accepted},
      {"another key", &forged, {"sales", false}, kMarch2, std::nullopt, ManifestVerdict::BadSignature},
      {"another folder", &good, {"stock", true}, kMarch2, std::nullopt, ManifestVerdict::OtherScope},
      {"expired", &good, {"sales", false}, april, std::nullopt, ManifestVerdict::Expired},
      {"replayed", &good, {"sales", false}, kMarch2, sequence + 1, ManifestVerdict::OlderPublication},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(JudgeSignedList(*c.facts, c.scope, c.now, c.accepted), c.verdict);
  }
  StoredSequence stored;
  // Set by hand because a plain number or nullopt cannot express this state. It must not count as
  // "nothing accepted yet", which the first row above accepts, or damaging the record would let an
  // old list back in.
  stored.Kind = StoredSequence::State::Corrupt;
  EXPECT_EQ(JudgeSignedList(good, {"sales", false}, kMarch2, stored), ManifestVerdict::OlderPublication)
      << "an unreadable record refuses every list";
}

}  // namespace
}  // namespace vx
