/*
 * Checks the verdict JudgeManifest returns for an update list that is already parsed, given the
 * signature result, the desk's scope, the time and the highest sequence accepted before. The lists
 * are built as objects by Parsed, not read from text, and the time is an argument, so the
 * machine's clock plays no part. Rows with several faults at once fix which check wins: signature
 * before the rest, scope before expiry, expiry before sequence.
 */
#include "trust/manifest_acceptance.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

constexpr std::uint64_t kSequence = 20250301093000;
const FileTime kExpires = CivilToFileTime({2025, 3, 31, 9, 30, 0});

// Fills in a good sequence and expiry even when an error is given, so a row with a parse error is
// refused for that error unless its time or record adds another fault. Format and Scope keep their
// defaults.
ManifestParse Parsed(ManifestError error = ManifestError::None) {
  ManifestParse parsed;
  parsed.Error = error;
  parsed.Value.Sequence = kSequence;
  parsed.Value.Expires = kExpires;
  return parsed;
}

TEST(ManifestAcceptance, DecidesInOrderSignatureFormatExpirySequence) {
  const FileTime before = kExpires - kTicksPerMinute;
  // The first tick that is too late. The row at exactly kExpires + kManifestClockSkew is still
  // accepted, so the two together fix the limit as inclusive.
  const FileTime late = kExpires + kManifestClockSkew + 1;
  struct Case {
    const char* name;
    SignatureCheck signature;
    ManifestError error;
    FileTime now;
    std::optional<std::uint64_t> highest;
    ManifestVerdict verdict;
  };
  // A record one below the list's sequence accepts it, an equal one accepts it again, and one
  // above gives OlderPublication. TooLarge shares the Malformed verdict, and the four signature
  // results other than Valid share BadSignature, so a missing crypto provider refuses the list
  // instead of skipping the check.
  const Case cases[] = {
      {"fresh, first ever", SignatureCheck::Valid, ManifestError::None, before, std::nullopt,
       ManifestVerdict::Accepted},
      {"same publication again", SignatureCheck::Valid, ManifestError::None, before, kSequence,
       ManifestVerdict::Accepted},
      {"newer publication", SignatureCheck::Valid, ManifestError::None, before, kSequence - 1,
       ManifestVerdict::Accepted},
      {"replayed older one", SignatureCheck::Valid, ManifestError::None, before, kSequence + 1,
       ManifestVerdict::OlderPublication},
      {"within the clock skew", SignatureCheck::Valid, ManifestError::None, kExpires + kManifestClockSkew,
       std::nullopt, ManifestVerdict::Accepted},
      {"past the clock skew", SignatureCheck::Valid, ManifestError::None, late, std::nullopt,
       ManifestVerdict::Expired},
      {"expired and older", SignatureCheck::Valid, ManifestError::None, late, kSequence + 1,
       ManifestVerdict::Expired},
      {"signed but unknown", SignatureCheck::Valid, ManifestError::UnknownFormat, before, std::nullopt,
       ManifestVerdict::UnknownFormat},
      {"signed but broken", SignatureCheck::Valid, ManifestError::Malformed, before, std::nullopt,
       ManifestVerdict::Malformed},
      {"signed but too large", SignatureCheck::Valid, ManifestError::TooLarge, before, std::nullopt,
       ManifestVerdict::Malformed},
      {"mismatch beats everything", SignatureCheck::Mismatch, ManifestError::Malformed, late, kSequence + 1,
       ManifestVerdict::BadSignature},
      {"malformed signature", SignatureCheck::BadEncoding, ManifestError::None, before, std::nullopt,
       ManifestVerdict::BadSignature},
      {"key refused", SignatureCheck::BadKey, ManifestError::None, before, std::nullopt,
       ManifestVerdict::BadSignature},
      {"no crypto provider", SignatureCheck::Unavailable, ManifestError::None, before, std::nullopt,
       ManifestVerdict::BadSignature},
  };
  for (const auto& c : cases) {
    // The default scope has to get past the scope check with the list's default format, or the
    // rows would not reach expiry and sequence.
    const DeskScope unset;
    EXPECT_EQ(JudgeManifest(c.signature, Parsed(c.error), unset, c.now, c.highest), c.verdict)
        << c.name << ": got "
        << to_string(JudgeManifest(c.signature, Parsed(c.error), unset, c.now, c.highest));
  }
}

// A list is bound to the folder it was signed for: another folder's list
// under the same key is refused before its expiry or sequence count, and an
// unscoped format-1 list only where the desk set no scope of its own.
TEST(ManifestAcceptance, ScopeMustBeTheDesks) {
  const FileTime before = kExpires - kTicksPerMinute;
  const FileTime late = kExpires + kManifestClockSkew + 1;
  struct Case {
    const char* name;
    int format;
    const char* listScope;
    // The flag is true where the desk set no scope of its own. It decides for format 1 lists; the
    // two "same folder" rows show that it makes no difference to a format 2 list with the right
    // name.
    DeskScope desk;
    FileTime now;
    ManifestVerdict verdict;
  };
  // Names are compared whole, so "sale" does not match "sales", and a desk with an empty scope
  // refuses a format 2 list.
  const Case cases[] = {
      {"same folder", 2, "sales", {"sales", true}, before, ManifestVerdict::Accepted},
      {"same folder, set", 2, "sales", {"sales", false}, before, ManifestVerdict::Accepted},
      {"another folder", 2, "stock", {"sales", true}, before, ManifestVerdict::OtherScope},
      {"another folder, expired too", 2, "stock", {"sales", true}, late, ManifestVerdict::OtherScope},
      {"prefix of the scope", 2, "sale", {"sales", true}, before, ManifestVerdict::OtherScope},
      {"desk without scope", 2, "sales", {"", true}, before, ManifestVerdict::OtherScope},
      {"format 1, scope not set", 1, "", {"sales", true}, before, ManifestVerdict::Accepted},
      {"format 1, scope set", 1, "", {"sales", false}, before, ManifestVerdict::OtherScope},
  };
  for (const auto& c : cases) {
    ManifestParse parsed = Parsed();
    parsed.Value.Format = c.format;
    parsed.Value.Scope = c.listScope;
    EXPECT_EQ(JudgeManifest(SignatureCheck::Valid, parsed, c.desk, c.now, std::nullopt), c.verdict) << c.name;
  }
}

// The record of accepted lists as the check reads it: one that cannot be
// read refuses every list, the newest included, and never hides a broken
// signature or an expiry behind it.
TEST(ManifestAcceptance, AnUnreadableRecordRefusesEveryList) {
  const FileTime before = kExpires - kTicksPerMinute;
  const FileTime late = kExpires + kManifestClockSkew + 1;
  // Missing and Corrupt rows leave the value at 0, so the state has to decide them: a corrupt
  // record read as a highest sequence of 0 would accept the list.
  const auto stored = [](StoredSequence::State kind, std::uint64_t value = 0) {
    StoredSequence s;
    s.Kind = kind;
    s.Value = value;
    return s;
  };
  using State = StoredSequence::State;
  struct Case {
    const char* name;
    SignatureCheck signature;
    FileTime now;
    StoredSequence accepted;
    ManifestVerdict verdict;
  };
  const Case cases[] = {
      {"nothing accepted yet", SignatureCheck::Valid, before, stored(State::Missing),
       ManifestVerdict::Accepted},
      {"newer than the record", SignatureCheck::Valid, before, stored(State::Valid, kSequence - 1),
       ManifestVerdict::Accepted},
      {"older than the record", SignatureCheck::Valid, before, stored(State::Valid, kSequence + 1),
       ManifestVerdict::OlderPublication},
      {"record unreadable", SignatureCheck::Valid, before, stored(State::Corrupt),
       ManifestVerdict::OlderPublication},
      {"record unreadable, bad signature", SignatureCheck::Mismatch, before, stored(State::Corrupt),
       ManifestVerdict::BadSignature},
      {"record unreadable, expired", SignatureCheck::Valid, late, stored(State::Corrupt),
       ManifestVerdict::Expired},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(JudgeManifest(c.signature, Parsed(), DeskScope{}, c.now, c.accepted), c.verdict)
        << c.name << ": got " << to_string(JudgeManifest(c.signature, Parsed(), DeskScope{}, c.now, c.accepted));
  }
  // The highest sequence a record can hold is refused as well.
  ManifestParse highest = Parsed();
  // An equal sequence is normally accepted, so a corrupt record treated as a highest value of
  // UINT64_MAX would let this one list through. The state itself must refuse.
  highest.Value.Sequence = UINT64_MAX;
  EXPECT_EQ(JudgeManifest(SignatureCheck::Valid, highest, DeskScope{}, before, stored(State::Corrupt)),
            ManifestVerdict::OlderPublication);
}

}  // namespace
}  // namespace vx
