// The desk's report header: its exact text, the id's properties, the reader
// the census uses on hostile log fields, and the record kept between runs.
#include "core/desk_report.h"

#include <gtest/gtest.h>

#include <string>

#include "core/desk_state.h"
#include "support/temp_folder.h"
#include "sys/files.h"
#include "sys/number_text.h"
#include "trust/sha256.h"

namespace vx {
namespace {

// The order of the fields is fixed on output. A missing ring or bucket is written as "-", a
// missing sequence as 0 and a missing outcome as none, so a reader still finds all six fields.
TEST(DeskReport, TextHasEveryFieldInOrder) {
  DeskReport report;
  report.Id = "3f9a0c21d4e8b705";
  report.Version = "1.0.0.0";
  report.Sequence = 20250301093000;
  report.Ring = "early";
  report.Bucket = 4821;
  report.Last = DeskOutcome::Installed;
  EXPECT_EQ(FormatDeskReport(report),
            "id=3f9a0c21d4e8b705; v=1.0.0.0; seq=20250301093000; ring=early; bucket=4821; last=installed");
  // A first run: nothing accepted, no ring, no bucket, no run recorded.
  DeskReport first;
  first.Id = "0000000000000000";
  first.Version = "1.2.3.4";
  EXPECT_EQ(FormatDeskReport(first), "id=0000000000000000; v=1.2.3.4; seq=0; ring=-; bucket=-; last=none");
}

TEST(DeskReport, IdIsStableForOneDeskAndDiffersAcrossScopesAndDesks) {
  // The arguments are identity, then scope, but the scope is hashed first. ("hop", "s") hashes s,
  // a line feed and hop; ("shop", "") hashes a line feed and shop. Without the separator both
  // would be the same text.
  const std::string id = DeskId("6f1c8e3a-2b44-4d7e-9a01-5c3b2e7d9f10", "shop");
  ASSERT_EQ(id.size(), 16u);
  EXPECT_TRUE(IsLowerHexText(id));
  EXPECT_EQ(DeskId("6f1c8e3a-2b44-4d7e-9a01-5c3b2e7d9f10", "shop"), id);
  EXPECT_NE(DeskId("6f1c8e3a-2b44-4d7e-9a01-5c3b2e7d9f10", "office"), id);
  EXPECT_NE(DeskId("6f1c8e3a-2b44-4d7e-9a01-5c3b2e7d9f11", "shop"), id);
  // The label and the separator are part of the hash: moving a byte from
  // the scope to the identity is another desk.
  EXPECT_NE(DeskId("hop", "s"), DeskId("shop", ""));
  // Not the bare SHA-256 of the identity: the id tells nothing about it.
  EXPECT_NE(id, DeskId("", "").substr(0, 16));
  // The first 16 hex digits of SHA-256("vxupdate-desk-id\n" scope "\n" identity).
  EXPECT_EQ(DeskId("machine", "scope"),
            DigestHex(*Sha256Of("vxupdate-desk-id\nscope\nmachine")).substr(0, 16));
}

TEST(DeskReport, EveryOutcomeHasItsOwnWordReadBack) {
  // The index is cast straight to the outcome, so the word table must keep the order of the enum.
  for (std::size_t i = 0; i < std::size(kDeskOutcomeWords); ++i) {
    const auto outcome = static_cast<DeskOutcome>(i);
    const std::string word = to_string(outcome);
    EXPECT_EQ(ParseDeskOutcome(word), outcome) << word;
    // A blank, semicolon, equals sign or quote inside a word would clash with the punctuation of
    // the report or with the quoting around it.
    EXPECT_EQ(word.find_first_of(" ;=\""), std::string::npos) << word;
  }
  EXPECT_FALSE(ParseDeskOutcome("Installed"));
  EXPECT_FALSE(ParseDeskOutcome(""));
  EXPECT_FALSE(IsDeskError(DeskOutcome::Current));
  EXPECT_FALSE(IsDeskError(DeskOutcome::Installed));
  EXPECT_TRUE(IsDeskError(DeskOutcome::BadSignature));
  EXPECT_TRUE(IsDeskError(DeskOutcome::Unreachable));
}

TEST(DeskReport, ReaderTakesWhatIsWrittenAndNothingElse) {
  // Bucket 0 is a real bucket and must not be confused with "-", which reads as none. The text is
  // in the writer's own order and spacing, so formatting the parsed report must give it back
  // exactly.
  const std::string good = "id=3f9a0c21d4e8b705; v=1.0.0.0; seq=7; ring=late; bucket=0; last=expired";
  const auto report = ParseDeskReport(good);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->Id, "3f9a0c21d4e8b705");
  EXPECT_EQ(report->Version, "1.0.0.0");
  EXPECT_EQ(report->Sequence, 7u);
  EXPECT_EQ(report->Ring, "late");
  EXPECT_EQ(report->Bucket, 0);
  EXPECT_EQ(report->Last, DeskOutcome::Expired);
  EXPECT_EQ(FormatDeskReport(*report), good);

  struct Case {
    const char* text;
    bool ok;
    const char* why;
  };
  // The six fields may come in any order, but each must appear exactly once and nothing else may
  // stand beside them. Limits apply to the form as well as the value: a bucket has at most four
  // digits, so 00001 is refused although it means 1. The long sequence is refused because it
  // exceeds 18446744073709551615, the largest 64-bit value.
  const Case cases[] = {
      {"last=none; bucket=-; ring=-; seq=0; v=1.0.0.0; id=0123456789abcdef", true, "any order"},
      {"id=0123456789abcdef;v=1.0.0.0;seq=0;ring=-;bucket=-;last=none  ", true, "no blanks, trailing blanks"},
      {"id=0123456789abcdef; v=1.0.0.0; seq=0; ring=-; bucket=-;", false, "a field missing"},
      {"id=0123456789abcdef; v=1.0.0.0; seq=0; ring=-; bucket=-; last=none; last=none", false, "a repeat"},
      {"id=0123456789ABCDEF; v=1.0.0.0; seq=0; ring=-; bucket=-; last=none", false, "upper-case id"},
      {"id=0123456789abcde; v=1.0.0.0; seq=0; ring=-; bucket=-; last=none", false, "short id"},
      {"id=0123456789abcdef; v=1.0.0.0<b>; seq=0; ring=-; bucket=-; last=none", false,
       "markup in the version"},
      {"id=0123456789abcdef; v=; seq=0; ring=-; bucket=-; last=none", false, "empty version"},
      {"id=0123456789abcdef; v=1.0.0.0; seq=-1; ring=-; bucket=-; last=none", false, "negative sequence"},
      {"id=0123456789abcdef; v=1.0.0.0; seq=99999999999999999999; ring=-; bucket=-; last=none", false,
       "sequence past 64 bits"},
      {"id=0123456789abcdef; v=1.0.0.0; seq=0; ring=EARLY; bucket=-; last=none", false, "ring in capitals"},
      {"id=0123456789abcdef; v=1.0.0.0; seq=0; ring=-; bucket=10000; last=none", false, "bucket past 9999"},
      {"id=0123456789abcdef; v=1.0.0.0; seq=0; ring=-; bucket=00001; last=none", false, "bucket too long"},
      {"id=0123456789abcdef; v=1.0.0.0; seq=0; ring=-; bucket=-; last=rebooted", false, "unknown word"},
      {"id=0123456789abcdef; v=1.0.0.0; seq=0; ring=-; bucket=-; last=none; x=1", false, "unknown field"},
      {"id=0123456789abcdef; v=1.0.0.0; seq=0; ring=-; bucket=-; last=none; junk", false,
       "a field without ="},
      {"", false, "empty"},
      {"-", false, "what nginx logs for no header"},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseDeskReport(c.text).has_value(), c.ok) << c.why;
}

// A file that does not exist yet reads like a run that never happened, so a first start needs no
// special case.
TEST(DeskState, RecordRoundTripsAndAnythingElseReadsAsNoRun) {
  test::TempFolder folder;
  const std::string path = folder.Path() + "\\vxupdate.desk";
  EXPECT_EQ(ReadDeskState(path).Last, DeskOutcome::None);
  // The values are given in the order outcome, bucket, held sequence, which is also the order of
  // the lines in the file.
  ASSERT_TRUE(WriteDeskState(path, {DeskOutcome::OlderPublication, 17, 20250301093000}));
  EXPECT_EQ(ReadWholeFile(path), "vxupdate-desk 1\nlast older-list\nbucket 17\nheld 20250301093000\n");
  const DeskState state = ReadDeskState(path);
  EXPECT_EQ(state.Last, DeskOutcome::OlderPublication);
  EXPECT_EQ(state.Bucket, 17);
  EXPECT_EQ(state.Held, 20250301093000u);
  // Absent numbers are written as "-" rather than left out, so the record has the same four lines
  // either way.
  ASSERT_TRUE(WriteDeskState(path, {DeskOutcome::Current, std::nullopt, std::nullopt}));
  EXPECT_EQ(ReadWholeFile(path), "vxupdate-desk 1\nlast current\nbucket -\nheld -\n");
  // The finished record must stand alone, with no temporary file left beside it.
  EXPECT_FALSE(FileExists(path + ".tmp"));

  // Each text departs from a valid record in one respect: a line too few or too many, an unknown
  // word, a bucket past 9999, a held value that is no number, another format number, no final line
  // feed, or nothing at all. A damaged record is dropped as a whole: the first one still names
  // "installed", yet it must read as no run.
  for (const char* bytes :
       {"vxupdate-desk 1\nlast installed\nbucket -\n", "vxupdate-desk 1\nlast what\nbucket -\nheld -\n",
        "vxupdate-desk 1\nlast none\nbucket 10000\nheld -\n",
        "vxupdate-desk 1\nlast none\nbucket -\nheld x\n", "vxupdate-desk 2\nlast none\nbucket -\nheld -\n",
        "vxupdate-desk 1\nlast none\nbucket -\nheld -\nmore\n",
        "vxupdate-desk 1\nlast none\nbucket -\nheld -", ""}) {
    ASSERT_TRUE(WriteWholeFile(path, bytes));
    EXPECT_EQ(ReadDeskState(path).Last, DeskOutcome::None) << bytes;
    EXPECT_FALSE(ReadDeskState(path).Bucket) << bytes;
  }
}

}  // namespace
}  // namespace vx
