// Keys with roles, end to end through the list's own check: lists signed
// with real keys (made here), verified and judged as the desk does.
#include <gtest/gtest.h>

#include "keys/signing_key.h"
#include "trust/key_chain.h"
#include "trust/manifest.h"
#include "trust/manifest_acceptance.h"
#include "trust/signed_list.h"

namespace vx {
namespace {

using publish::SigningKey;

// Throws because gtest's ASSERT macros only work in functions returning void. The exception ends
// the test that is building its keys, so no case runs with a key that is not there.
SigningKey NewKey() {
  std::string error;
  auto key = SigningKey::Generate(error);
  if (!key) throw std::runtime_error(error);
  return std::move(*key);
}

// Signs whatever text it is given with whichever key it is given. Nothing here checks that the
// pair makes sense, which is what lets the tables below build lists signed by the wrong key.
std::string Sign(const SigningKey& key, std::string_view text) {
  std::string error;
  auto signature = key.Sign(text, error);
  if (!signature) throw std::runtime_error(error);
  return *signature;
}

// Fixed times keep the verdicts independent of the machine's clock: JudgeSignedList is handed
// kNow, and kLater lies 29 days after it.
const FileTime kNow = CivilToFileTime({2025, 3, 2, 0, 0, 0});
const FileTime kLater = CivilToFileTime({2025, 3, 31, 0, 0, 0});

// The member initializers make six new keys for each Keys object, so key and signature bytes
// differ from run to run. Expectations must therefore be built from these members and not from
// literal text.
struct Keys {
  SigningKey Root = NewKey();
  SigningKey NextRoot = NewKey();
  SigningKey ThirdRoot = NewKey();
  SigningKey Signing1 = NewKey();
  SigningKey Signing2 = NewKey();
  SigningKey Stranger = NewKey();
};

// Makes a key line in which `root` vouches for `signing`. The defaults give a delegation that is
// in date and in the desk's scope, so a case spells out only what it changes.
ManifestDelegation Delegate(const SigningKey& root, const SigningKey& signing, std::uint64_t generation,
                            FileTime expires = kLater, std::string scope = "sales") {
  ManifestDelegation d;
  d.Generation = generation;
  d.Expires = expires;
  d.Scope = std::move(scope);
  d.Key = signing.Public();
  // Must come last: the signed text is built from d, so a field it covers would no longer match
  // the signature if it were set afterwards.
  d.Signature = Sign(root, DelegationSignedText(d));
  return d;
}

// The old root signs the new one, and the step carries only the new key. A reader has to know the
// old root already, which is why a chain can be followed only from a root it contains or starts
// at.
ManifestRootStep Rotate(const SigningKey& from, const SigningKey& to) {
  return {to.Public(), Sign(from, RootSignedText(to.Public()))};
}

// A list of one file, with the given key lines, signed by `signer`.
std::string List(const SigningKey& signer, std::optional<ManifestDelegation> delegation,
                 std::vector<ManifestRootStep> steps = {}, std::uint64_t sequence = 20250301093000) {
  // The steps and the delegation are stored as given, without checking that they fit `signer`.
  // Mismatched combinations are how the refused cases are made.
  Manifest m;
  m.Format = kSignedManifestVersion;
  m.Sequence = sequence;
  m.Expires = kLater;
  m.Scope = "sales";
  m.Entries.push_back({"sales.exe", 3, kNow, {}, {}});
  m.RootSteps = std::move(steps);
  m.Delegation = std::move(delegation);
  const std::string body = WriteManifest(m);
  // The signature covers exactly the bytes of body, key and root lines included. The signature
  // line is appended afterwards and is not part of what it signs.
  return body + SignatureLine(Sign(signer, body));
}

// Each case runs in two stages. VerifySignedList works out from the text and the trusted root
// whether the signature holds and which root results; JudgeSignedList then turns those facts into
// a verdict using the scope, the time and the highest generation seen.
TEST(KeyChain, ReadsVerifiesAndJudgesKeyAndRootLines) {
  const Keys k;
  const DeskScope sales{"sales", true};
  const P256PublicKey root = k.Root.Public();
  const P256PublicKey next = k.NextRoot.Public();
  // check and verdict are separate because a list can be properly signed and still be turned down:
  // an expired, revoked or out-of-scope delegation keeps SignatureCheck::Valid.
  struct Case {
    const char* what;
    std::string text;
    P256PublicKey trusted;     // the root the desk trusts
    std::uint64_t generation;  // the highest the desk accepted
    SignatureCheck check;
    ManifestVerdict verdict;
    std::optional<P256PublicKey> rootAfter;  // with a valid signature
  };
  // The generation rule refuses only lower numbers. With 2 seen, a list under generation 1 is
  // RevokedKey even though its sequence 20260101000000 is newer than the default, while generation
  // 2 again is accepted, and so is a list without a key line. Expiry has an inclusive edge: a
  // delegation that ended exactly kManifestClockSkew before kNow still passes, and one unit
  // earlier it is Expired.
  const Case cases[] = {
      {"today's list, signed by the root", List(k.Root, std::nullopt), root, 0, SignatureCheck::Valid,
       ManifestVerdict::Accepted, root},
      {"today's list after generation 2", List(k.Root, std::nullopt), root, 2, SignatureCheck::Valid,
       ManifestVerdict::Accepted, root},
      {"generation 1", List(k.Signing1, Delegate(k.Root, k.Signing1, 1)), root, 0, SignatureCheck::Valid,
       ManifestVerdict::Accepted, root},
      {"generation 2 after 1", List(k.Signing2, Delegate(k.Root, k.Signing2, 2)), root, 1,
       SignatureCheck::Valid, ManifestVerdict::Accepted, root},
      {"generation 1 once 2 was seen", List(k.Signing1, Delegate(k.Root, k.Signing1, 1), {}, 20260101000000),
       root, 2, SignatureCheck::Valid, ManifestVerdict::RevokedKey, root},
      {"same generation again", List(k.Signing2, Delegate(k.Root, k.Signing2, 2)), root, 2,
       SignatureCheck::Valid, ManifestVerdict::Accepted, root},
      {"expired delegation", List(k.Signing1, Delegate(k.Root, k.Signing1, 1, kNow - kManifestClockSkew - 1)),
       root, 0, SignatureCheck::Valid, ManifestVerdict::Expired, root},
      {"delegation within the clock skew",
       List(k.Signing1, Delegate(k.Root, k.Signing1, 1, kNow - kManifestClockSkew)), root, 0,
       SignatureCheck::Valid, ManifestVerdict::Accepted, root},
      {"delegation by another key", List(k.Signing1, Delegate(k.Stranger, k.Signing1, 1)), root, 0,
       SignatureCheck::Mismatch, ManifestVerdict::BadSignature, std::nullopt},
      {"list by the root beside a key line", List(k.Root, Delegate(k.Root, k.Signing1, 1)), root, 0,
       SignatureCheck::Mismatch, ManifestVerdict::BadSignature, std::nullopt},
      {"list by another key than delegated", List(k.Signing2, Delegate(k.Root, k.Signing1, 1)), root, 0,
       SignatureCheck::Mismatch, ManifestVerdict::BadSignature, std::nullopt},
      {"key line for another scope", List(k.Signing1, Delegate(k.Root, k.Signing1, 1, kLater, "stock")), root,
       0, SignatureCheck::Valid, ManifestVerdict::OtherScope, root},
      {"key line for every scope", List(k.Signing1, Delegate(k.Root, k.Signing1, 1, kLater, "*")), root, 0,
       SignatureCheck::Valid, ManifestVerdict::Accepted, root},
      {"one rotation, list by the new root", List(k.NextRoot, std::nullopt, {Rotate(k.Root, k.NextRoot)}),
       root, 0, SignatureCheck::Valid, ManifestVerdict::Accepted, next},
      {"one rotation, delegated by the new root",
       List(k.Signing2, Delegate(k.NextRoot, k.Signing2, 2), {Rotate(k.Root, k.NextRoot)}), root, 0,
       SignatureCheck::Valid, ManifestVerdict::Accepted, next},
      {"rotation read again by a desk that followed it",
       List(k.Signing2, Delegate(k.NextRoot, k.Signing2, 2), {Rotate(k.Root, k.NextRoot)}), next, 2,
       SignatureCheck::Valid, ManifestVerdict::Accepted, next},
      {"delegated by the old root after a rotation",
       List(k.Signing2, Delegate(k.Root, k.Signing2, 2), {Rotate(k.Root, k.NextRoot)}), root, 0,
       SignatureCheck::Mismatch, ManifestVerdict::BadSignature, std::nullopt},
      {"the old root's list once the desk followed", List(k.Signing1, Delegate(k.Root, k.Signing1, 3)), next,
       0, SignatureCheck::Mismatch, ManifestVerdict::BadSignature, std::nullopt},
      {"rotation by another key", List(k.Stranger, std::nullopt, {Rotate(k.Stranger, k.Stranger)}), root, 0,
       SignatureCheck::Mismatch, ManifestVerdict::BadSignature, std::nullopt},
      {"two steps from the settings' root",
       List(k.ThirdRoot, std::nullopt, {Rotate(k.Root, k.NextRoot), Rotate(k.NextRoot, k.ThirdRoot)}), root,
       0, SignatureCheck::Valid, ManifestVerdict::Accepted, k.ThirdRoot.Public()},
      {"second step only, from the middle",
       List(k.ThirdRoot, std::nullopt, {Rotate(k.Root, k.NextRoot), Rotate(k.NextRoot, k.ThirdRoot)}), next,
       0, SignatureCheck::Valid, ManifestVerdict::Accepted, k.ThirdRoot.Public()},
      {"a step skipped in the chain", List(k.ThirdRoot, std::nullopt, {Rotate(k.NextRoot, k.ThirdRoot)}),
       root, 0, SignatureCheck::Mismatch, ManifestVerdict::BadSignature, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The callback supplies no value, so the outcome rests on the text and the trusted root of the
    // case.
    const SignedListFacts facts =
        VerifySignedList(c.text, &c.trusted, [] { return std::optional<std::string>(); });
    EXPECT_EQ(facts.Signature, c.check) << facts.KeyProblem;
    // The stored sequence and stored keys are left at their defaults in every case. The generation
    // is passed separately, so it is the only remembered value that varies.
    EXPECT_EQ(JudgeSignedList(facts, sales, kNow, StoredSequence{}, StoredKeys{}, c.generation), c.verdict);
    // A root is reported whenever the signature is valid, even if the verdict is a refusal. Its
    // presence alone does not mean that the list was accepted.
    EXPECT_EQ(facts.Root, c.rootAfter);
    if (c.check == SignatureCheck::Valid) {
      // What a publisher writes reads back as the same bytes.
      EXPECT_EQ(WriteManifest(facts.Parsed.Value) + SignatureLine(facts.Parsed.Signature), c.text);
    }
  }
}

// Takes a well-formed list apart and puts it together again with one thing wrong. ParseManifest
// checks form and not signatures, so the dummy signature in tail does no harm, as the last
// expectation confirms.
TEST(KeyChain, RefusesMalformedKeyAndRootLines) {
  const Keys k;
  const std::string key = List(k.Signing1, Delegate(k.Root, k.Signing1, 1));
  const std::size_t at = key.find("key ");
  const std::string head = key.substr(0, at);
  // The + 1 keeps the line end, so line can be repeated or followed by tail without adding one.
  const std::string line = key.substr(at, key.find('\n', at) + 1 - at);
  const std::string tail =
      "file sales.exe 3 2025-03-02T00:00:00Z " + std::string(64, '0') + "\nsignature AA==\n";
  // Drops the 4 characters of "key " and the final line end, then splits at blanks: "key 1 x\n"
  // has 8 characters, and substr(4, 3) leaves "1 x". The order is generation, expiry, scope, key,
  // signature.
  const auto fields = [&] {
    std::vector<std::string> out;
    std::string rest = line.substr(4, line.size() - 5);
    for (std::size_t p; (p = rest.find(' ')) != std::string::npos; rest = rest.substr(p + 1))
      out.push_back(rest.substr(0, p));
    out.push_back(rest);
    return out;
  }();
  // Has to stop the test on failure, because `with` indexes f[0] to f[4] unchecked.
  ASSERT_EQ(fields.size(), 5u);
  // Works on a copy of the fields, so each case differs from the good line in field i alone.
  const auto with = [&](std::size_t i, const std::string& value) {
    std::vector<std::string> f = fields;
    f[i] = value;
    return head + "key " + f[0] + " " + f[1] + " " + f[2] + " " + f[3] + " " + f[4] + "\n" + tail;
  };
  struct Case {
    const char* what;
    std::string text;
    const char* detail;  // part of the reason
  };
  const Case cases[] = {
      {"generation 0", with(0, "0"), "key generation"},
      {"generation with a leading zero", with(0, "01"), "key generation"},
      {"generation too large", with(0, "1000000000000000"), "key generation"},
      {"expiry not a time", with(1, "2025-03-31"), "key expiry"},
      {"scope upper case", with(2, "Sales"), "key scope"},
      {"scope not as requested", with(2, "a%2f"), "key scope"},
      {"key not base64", with(3, "MFk!"), "not a P-256 public key"},
      {"signature not base64", with(4, "@@"), "signature is not base64"},
      {"two key lines", head + line + line + tail, "a second \"key\" line"},
      {"four fields", head + "key 1 2025-03-31T00:00:00Z sales " + fields[3] + "\n" + tail, "5 fields"},
      {"root line without signature", head + "root " + fields[3] + "\n" + tail, "2 fields"},
      {"root line with a bad key", head + "root AAAA " + fields[4] + "\n" + tail, "not a P-256 public key"},
  };
  // All cases end in the same Malformed error. Only the detail shows that a line was refused for
  // the intended reason and not for some other slip in the rebuilt text.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ManifestParse parsed = ParseManifest(c.text);
    EXPECT_EQ(parsed.Error, ManifestError::Malformed);
    EXPECT_NE(parsed.Detail.find(c.detail), std::string::npos) << parsed.Detail;
  }
  // The well-formed line itself parses.
  EXPECT_TRUE(ParseManifest(with(0, fields[0])).Ok()) << ParseManifest(with(0, fields[0])).Detail;
}

}  // namespace
}  // namespace vx
