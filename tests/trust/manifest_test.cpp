/*
 * Checks the text side of update lists: ParseManifest and WriteManifest for formats 1 and 2, and
 * the helpers for request paths, scope names, times and the signature line. Good lists are parsed,
 * compared field by field and often written back, which must give the canonical text. Broken lists
 * come from tables of BadCase rows that expect an error kind, a part of the reason and an empty
 * result. The texts are joined from shared headers and line builders, so the line numbers in the
 * expected reasons follow from the order of the pieces.
 */
#include "trust/manifest.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

// Two different hashes in the accepted form, 64 lower-case hex digits. The tests use them to tell
// which line a parsed digest came from; no file is hashed here.
constexpr char kHashA[] = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
constexpr char kHashB[] = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

const std::string kHeader =
    "vxupdate-manifest 1\n"
    "sequence 20250301093000\n"
    "expires 2025-03-31T09:30:00Z\n";

// Joins the fields with single blanks and ends the line with LF. The fields are plain strings and
// are not checked, so the tables can pass a bad size, time or hash through the same builder.
std::string Line(const std::string& path, const std::string& size = "3",
                 const std::string& time = "2025-03-01T09:12:33Z", const std::string& hash = kHashA) {
  return path + " " + size + " " + time + " " + hash + "\n";
}

TEST(Manifest, ReadsEveryField) {
  const std::string text = kHeader + Line("sales.exe", "1843200", "2025-03-01T09:12:33Z") +
                           Line("my%20file.dat", "0", "1999-12-31T23:59:59Z", kHashB);
  const ManifestParse parsed = ParseManifest(text);
  ASSERT_TRUE(parsed.Ok()) << parsed.Detail;
  const Manifest& m = parsed.Value;
  EXPECT_EQ(m.Sequence, 20250301093000u);
  EXPECT_EQ(FileTimeToCivil(m.Expires), (CivilTime{2025, 3, 31, 9, 30, 0}));
  ASSERT_EQ(m.Entries.size(), 2u);
  const ManifestEntry* sales = m.Find("sales.exe");
  ASSERT_NE(sales, nullptr);
  EXPECT_EQ(sales->Size, 1843200);
  EXPECT_EQ(FileTimeToCivil(sales->LastWrite), (CivilTime{2025, 3, 1, 9, 12, 33}));
  EXPECT_EQ(DigestHex(sales->Digest), kHashA);
  // Paths are kept as written in the list, still percent-encoded. Find compares that form, which
  // is why the decoded name "my file.dat" finds nothing below.
  const ManifestEntry* blank = m.Find("my%20file.dat");
  ASSERT_NE(blank, nullptr);
  EXPECT_EQ(blank->Size, 0);
  EXPECT_EQ(DigestHex(blank->Digest), kHashB);
  EXPECT_EQ(m.Find("Sales.exe"), nullptr) << "lookups take the request path, already lower case";
  // A path has to match whole; a mere prefix of a listed path is not a hit.
  EXPECT_EQ(m.Find("sales.ex"), nullptr);
  EXPECT_EQ(m.Find("my file.dat"), nullptr);
}

TEST(Manifest, NoFilesIsAValidPublication) {
  // The header alone parses without error and gives no entries. A refused list has no entries
  // either, so a caller has to look at Ok() to tell "nothing published" from "not readable".
  const ManifestParse parsed = ParseManifest(kHeader);
  ASSERT_TRUE(parsed.Ok()) << parsed.Detail;
  EXPECT_TRUE(parsed.Value.Entries.empty());
}

TEST(Manifest, WriterIsCanonicalAndSorted) {
  Manifest m;
  m.Sequence = 7;
  // The added ticks are one short of a full second, the largest fraction there can be. Rounding
  // would write 03:04:06; cutting keeps 03:04:05.
  m.Expires = CivilToFileTime({2030, 1, 2, 3, 4, 5}) + 9'999'999;  // fraction cut
  ManifestEntry b{"b.dll", 12, CivilToFileTime({2024, 2, 29, 0, 0, 1}) + 1, {}};
  ManifestEntry a{"a-b.txt", 1, CivilToFileTime({1601, 1, 1, 0, 0, 0}), {}};
  // A path that is the start of another sorts first, so "a" comes before "a-b.txt".
  ManifestEntry prefix{"a", 0, CivilToFileTime({9999, 12, 31, 23, 59, 59}), {}};
  // One byte other than zero shows the digest's order and letter case: it is written first, as
  // "ab", and the other 31 bytes give the 62 zeros.
  b.Digest[0] = 0xAB;
  // Handed over in reverse order, so the expected text comes out right only if the writer sorts.
  m.Entries = {b, a, prefix};
  const std::string text = WriteManifest(m);
  const std::string zeros(62, '0');
  EXPECT_EQ(text,
            "vxupdate-manifest 1\n"
            "sequence 7\n"
            "expires 2030-01-02T03:04:05Z\n"
            "a 0 9999-12-31T23:59:59Z " +
                std::string(64, '0') +
                "\n"
                "a-b.txt 1 1601-01-01T00:00:00Z " +
                std::string(64, '0') +
                "\n"
                "b.dll 12 2024-02-29T00:00:01Z ab" +
                zeros + "\n");
  // The second writing is compared with the text and not with m, because m still holds the
  // fractions of a second that the text has lost.
  const ManifestParse parsed = ParseManifest(text);
  ASSERT_TRUE(parsed.Ok()) << parsed.Detail;
  EXPECT_EQ(WriteManifest(parsed.Value), text);
}

TEST(Manifest, FileOrderDoesNotMatter) {
  const ManifestParse sorted = ParseManifest(kHeader + Line("a.dll") + Line("b.dll"));
  const ManifestParse reversed = ParseManifest(kHeader + Line("b.dll") + Line("a.dll"));
  ASSERT_TRUE(sorted.Ok() && reversed.Ok());
  // Equality covers the entries in their stored order, so this holds because the parser sorts them
  // by path.
  EXPECT_EQ(sorted.Value, reversed.Value);
}

TEST(Manifest, LargestNumbersFit) {
  // The sequence is unsigned and reaches 2^64 - 1, while a size is signed and stops at 2^63 - 1.
  // The table of refusals below holds the next number up for both, so the limits are tested from
  // either side.
  const ManifestParse parsed =
      ParseManifest("vxupdate-manifest 1\nsequence 18446744073709551615\nexpires 2025-03-31T09:30:00Z\n" +
                    Line("big.bin", "9223372036854775807"));
  ASSERT_TRUE(parsed.Ok()) << parsed.Detail;
  EXPECT_EQ(parsed.Value.Sequence, 18446744073709551615u);
  EXPECT_EQ(parsed.Value.Entries[0].Size, 9223372036854775807);
}

// One broken text and what the parser must say about it. detailPart is only a part of the reason,
// so the wording around it can change; where it names a line, that number has to match the place
// of the fault in text.
struct BadCase {
  const char* name;
  std::string text;
  ManifestError error;
  const char* detailPart;
};

TEST(Manifest, RefusesBrokenInputWithAReason) {
  const std::string seqLine = "sequence 1\n";
  const std::string expLine = "expires 2025-03-31T09:30:00Z\n";
  const std::string head = "vxupdate-manifest 1\n" + seqLine + expLine;
  const BadCase cases[] = {
      {"empty", "", ManifestError::UnknownFormat, "empty"},
      {"another file", "<html>\n", ManifestError::UnknownFormat, "not a VxUpdate manifest"},
      {"byte-order mark", "\xEF\xBB\xBF" + head, ManifestError::UnknownFormat, "byte-order mark"},
      {"newer version", "vxupdate-manifest 3\n" + seqLine + expLine, ManifestError::UnknownFormat,
       "version \"3\""},
      {"version with zero", "vxupdate-manifest 01\n", ManifestError::UnknownFormat, "version"},
      {"tag without version", "vxupdate-manifest\n", ManifestError::UnknownFormat, "not a VxUpdate manifest"},
      {"header only, no LF", "vxupdate-manifest 1", ManifestError::Malformed, "line 1: no line end"},
      {"CR LF line ends", "vxupdate-manifest 1\r\n" + seqLine, ManifestError::Malformed,
       "line 1: ends in CR LF"},
      {"sequence missing", "vxupdate-manifest 1\n", ManifestError::Malformed, "line 2: missing"},
      {"expiry missing", "vxupdate-manifest 1\n" + seqLine, ManifestError::Malformed, "line 3: missing"},
      {"header lines swapped", "vxupdate-manifest 1\n" + expLine + seqLine, ManifestError::Malformed,
       "line 2"},
      {"sequence with leading zero", "vxupdate-manifest 1\nsequence 01\n" + expLine, ManifestError::Malformed,
       "leading zeros"},
      {"sequence overflows", "vxupdate-manifest 1\nsequence 18446744073709551616\n" + expLine,
       ManifestError::Malformed, "too large"},
      {"negative sequence", "vxupdate-manifest 1\nsequence -1\n" + expLine, ManifestError::Malformed,
       "not a decimal"},
      {"sequence keyword case", "vxupdate-manifest 1\nSequence 1\n" + expLine, ManifestError::Malformed,
       "line 2"},
      {"two blanks", "vxupdate-manifest 1\nsequence  1\n" + expLine, ManifestError::Malformed, "line 2"},
      {"tab", "vxupdate-manifest 1\nsequence\t1\n" + expLine, ManifestError::Malformed, "tab"},
      {"expiry not a leap day", "vxupdate-manifest 1\n" + seqLine + "expires 2025-02-29T00:00:00Z\n",
       ManifestError::Malformed, "line 3: expiry"},
      {"expiry in local time", "vxupdate-manifest 1\n" + seqLine + "expires 2025-03-31T09:30:00\n",
       ManifestError::Malformed, "line 3"},
      {"expiry with hour 24", "vxupdate-manifest 1\n" + seqLine + "expires 2025-03-31T24:00:00Z\n",
       ManifestError::Malformed, "line 3"},
      {"expiry with leap second", "vxupdate-manifest 1\n" + seqLine + "expires 2025-06-30T23:59:60Z\n",
       ManifestError::Malformed, "line 3"},
      {"expiry before 1601", "vxupdate-manifest 1\n" + seqLine + "expires 1600-12-31T23:59:59Z\n",
       ManifestError::Malformed, "line 3"},
      {"three fields", head + "a.dll 3 2025-03-01T09:12:33Z\n", ManifestError::Malformed, "line 4: expected"},
      {"five fields", head + "a.dll 3 2025-03-01T09:12:33Z " + kHashA + " x\n", ManifestError::Malformed,
       "line 4: expected"},
      {"trailing blank", head + "a.dll 3 2025-03-01T09:12:33Z " + kHashA + " \n", ManifestError::Malformed,
       "line 4"},
      {"empty line", head + "\n", ManifestError::Malformed, "line 4"},
      {"upper-case path", head + Line("Sales.exe"), ManifestError::Malformed, "upper-case"},
      {"lower-case hex escape", head + Line("my%2dfile"), ManifestError::Malformed, "%XX"},
      {"escape cut short", head + Line("file%2"), ManifestError::Malformed, "%XX"},
      {"escape of a plain letter", head + Line("%61.dll"), ManifestError::Malformed, "not encoded"},
      {"escape of an upper-case letter", head + Line("%41.dll"), ManifestError::Malformed, "not encoded"},
      {"escape of a backslash", head + Line("dir%5Ca.dll"), ManifestError::Malformed, "not encoded"},
      {"raw high byte", head + Line("\xB0\xA1.dll"), ManifestError::Malformed, "not encoded"},
      {"size with leading zero", head + Line("a.dll", "03"), ManifestError::Malformed, "size \"03\""},
      {"size beyond 64-bit signed", head + Line("a.dll", "9223372036854775808"), ManifestError::Malformed,
       "too large"},
      {"size with unit", head + Line("a.dll", "3k"), ManifestError::Malformed, "not a decimal"},
      {"time with offset", head + Line("a.dll", "3", "2025-03-01T09:12:33+09:00"), ManifestError::Malformed,
       "time"},
      {"upper-case hash", head + Line("a.dll", "3", "2025-03-01T09:12:33Z", std::string(64, 'A')),
       ManifestError::Malformed, "SHA-256"},
      {"short hash", head + Line("a.dll", "3", "2025-03-01T09:12:33Z", std::string(kHashA).substr(1)),
       ManifestError::Malformed, "SHA-256"},
      {"long hash", head + Line("a.dll", "3", "2025-03-01T09:12:33Z", std::string(kHashA) + "0"),
       ManifestError::Malformed, "SHA-256"},
      {"hash not hex", head + Line("a.dll", "3", "2025-03-01T09:12:33Z", std::string(63, '0') + "g"),
       ManifestError::Malformed, "SHA-256"},
      {"same path twice", head + Line("a.dll") + Line("b.dll") + Line("a.dll"), ManifestError::Malformed,
       "lines 4 and 6 both list \"a.dll\""},
      {"last line without LF", head + Line("a.dll").substr(0, Line("a.dll").size() - 1),
       ManifestError::Malformed, "line 4: no line end"},
      {"overlong line", head + Line(std::string(kMaxManifestLine, 'a')), ManifestError::Malformed,
       "line 4: longer than"},
      {"too large", head + std::string(kMaxManifestBytes, 'a'), ManifestError::TooLarge, "larger than"},
  };
  for (const auto& c : cases) {
    const ManifestParse parsed = ParseManifest(c.text);
    EXPECT_EQ(parsed.Error, c.error) << c.name << ": " << parsed.Detail;
    EXPECT_NE(parsed.Detail.find(c.detailPart), std::string::npos) << c.name << ": " << parsed.Detail;
    // Rows such as "same path twice" fail after good file lines have been read, so entries
    // gathered up to that point must not be left in the result.
    EXPECT_TRUE(parsed.Value.Entries.empty()) << c.name << ": a refused manifest hands out no entries";
  }
}

TEST(Manifest, HostileBytesAreQuotedSafelyInTheReason) {
  // The length covers the four odd bytes and the LF. The quote character has to come out as \x22
  // like the control bytes, so that it cannot be taken for the end of the quoted text in the
  // reason.
  const ManifestParse parsed = ParseManifest(std::string("\x01\x02\xFF\"\n", 5));
  EXPECT_EQ(parsed.Error, ManifestError::UnknownFormat);
  EXPECT_NE(parsed.Detail.find("\\x01\\x02\\xFF\\x22"), std::string::npos) << parsed.Detail;
}

// Whatever byte a name holds, the path the updater requests for it is one a
// manifest line may carry: parser and request encoding agree.
TEST(Manifest, EveryRequestPathTheUpdaterSendsIsAccepted) {
  // Starts at 1 because a file name cannot hold a zero byte. The fixed parts add a backslash and
  // capitals, so for a blank (0x20) the path becomes "dir/x%20y.dll".
  for (int b = 1; b < 256; ++b) {
    const std::string name = std::string("Dir\\x") + static_cast<char>(b) + "Y.dll";
    const std::string path = ManifestRequestPath(name);
    // The path is one field of a line split at blanks. An encoding that let a blank through would
    // change the field count and fail here.
    const ManifestParse parsed = ParseManifest(kHeader + Line(path));
    ASSERT_TRUE(parsed.Ok()) << "byte " << b << ": " << parsed.Detail;
    EXPECT_NE(parsed.Value.Find(path), nullptr);
  }
}

TEST(Manifest, RequestPathsAreTheUpdatersRequests) {
  // ASCII letters become lower case, a backslash becomes a slash, and blanks and bytes above 0x7F
  // become %XX with upper-case digits. The percent sign is encoded too, as "%25", so that a name
  // holding "%" cannot be mistaken for an escape. Characters such as + ( ) @ stay as they are.
  const std::pair<const char*, const char*> cases[] = {
      {"Sales.exe", "sales.exe"},
      {"My File.dat", "my%20file.dat"},
      {"reports\\Monthly.dll", "reports/monthly.dll"},
      {"\xB0\xA1\xB3\xAA.txt", "%B0%A1%B3%AA.txt"},  // code page 949 bytes
      {"a+b(1)@x.ini", "a+b(1)@x.ini"},
      {"100%.txt", "100%25.txt"},
  };
  for (const auto& [name, path] : cases) EXPECT_EQ(ManifestRequestPath(name), path) << name;
}

// Format 2: one file, keyword lines, the scope, the signature as last line.
const std::string kHeader2 =
    "vxupdate-manifest 2\n"
    "sequence 20250301093000\n"
    "expires 2025-03-31T09:30:00Z\n"
    "scope sales\n";
// base64 of the bytes "sig": the parser reads the line, the verifier judges it.
const std::string kSignatureLine = "signature c2ln\n";

// A format 2 file line is the format 1 line behind a keyword, so both formats share the field
// rules. The hash is left at its default, kHashA.
std::string FileLine(const std::string& path, const std::string& size = "3") {
  return "file " + Line(path, size);
}

TEST(Manifest2, ReadsEveryFieldAndTheSignatureLine) {
  const std::string text =
      kHeader2 + FileLine("sales.exe", "1843200") + FileLine("my%20file.dat", "0") + kSignatureLine;
  const ManifestParse parsed = ParseManifest(text);
  ASSERT_TRUE(parsed.Ok()) << parsed.Detail;
  EXPECT_EQ(parsed.Value.Format, 2);
  EXPECT_EQ(parsed.Value.Sequence, 20250301093000u);
  EXPECT_EQ(parsed.Value.Scope, "sales");
  EXPECT_EQ(parsed.Signature, "sig");
  ASSERT_EQ(parsed.Value.Entries.size(), 2u);
  EXPECT_EQ(parsed.Value.Entries[0].Path, "my%20file.dat") << "sorted";
  EXPECT_EQ(parsed.Value.Find("sales.exe")->Size, 1843200);
  // The format is told from the first line, without judging the rest: the bare header counts as 1,
  // although it lists no file. The result 0 stands for an unsupported version as well as for text
  // that is no list.
  EXPECT_EQ(ManifestFormatOf(text), 2);
  EXPECT_EQ(ManifestFormatOf(kHeader), 1);
  EXPECT_EQ(ManifestFormatOf("vxupdate-manifest 3\n"), 0);
  EXPECT_EQ(ManifestFormatOf("<html>"), 0);

  // The signed part is every byte before the signature line.
  std::string problem;
  // The split keeps the bytes as received. The file lines in this text are not sorted, so
  // WriteManifest would order them differently, and a signature checked against rewritten text
  // would not match.
  const auto split = SplitSignatureLine(text, problem);
  ASSERT_TRUE(split) << problem;
  EXPECT_EQ(split->Signed, text.substr(0, text.size() - kSignatureLine.size()));
  EXPECT_EQ(split->Signature, "sig");
}

TEST(Manifest2, WriterAndParserAgree) {
  Manifest m;
  m.Format = 2;
  m.Sequence = 7;
  m.Expires = CivilToFileTime({2030, 1, 2, 3, 4, 5});
  m.Scope = "my%20app";
  m.Entries = {{"b.dll", 12, CivilToFileTime({2024, 2, 29, 0, 0, 1}), {}},
               {"a.txt", 1, CivilToFileTime({1601, 1, 1, 0, 0, 0}), {}}};
  // The body comes without a signature line, because the signature is made over these bytes and
  // can only be added afterwards. The order is write, sign, then append SignatureLine.
  const std::string body = WriteManifest(m);
  EXPECT_EQ(body,
            "vxupdate-manifest 2\nsequence 7\nexpires 2030-01-02T03:04:05Z\nscope my%20app\n"
            "file a.txt 1 1601-01-01T00:00:00Z " +
                std::string(64, '0') + "\nfile b.dll 12 2024-02-29T00:00:01Z " + std::string(64, '0') + "\n");
  // The length is given because the last byte is zero and would otherwise be lost as the string's
  // end. Base64 turns three bytes into four characters: 30 44 02 becomes "MEQC" and 20 ff 00
  // becomes "IP8A", with no padding for six bytes.
  const std::string signature("\x30\x44\x02\x20\xff\x00", 6);
  const std::string text = body + SignatureLine(signature);
  EXPECT_EQ(text.substr(body.size()), "signature MEQCIP8A\n");
  const ManifestParse parsed = ParseManifest(text);
  ASSERT_TRUE(parsed.Ok()) << parsed.Detail;
  EXPECT_EQ(parsed.Signature, signature);
  // Writing the parsed list gives the body again, without the signature, although the parser had
  // read one.
  EXPECT_EQ(WriteManifest(parsed.Value), body);
}

TEST(Manifest2, RefusesBrokenInputWithAReason) {
  const std::string seq = "sequence 1\n";
  const std::string exp = "expires 2025-03-31T09:30:00Z\n";
  const std::string head = "vxupdate-manifest 2\n" + seq + exp + "scope sales\n";
  const std::string file = FileLine("a.dll");
  const BadCase cases[] = {
      {"no signature line", head + file, ManifestError::Malformed, "line 6: missing the \"signature\" line"},
      {"signature line not last", head + kSignatureLine + file, ManifestError::Malformed,
       "not the last line"},
      {"two signature lines", head + file + kSignatureLine + kSignatureLine, ManifestError::Malformed,
       "not the last line"},
      {"signature without LF", head + file + "signature c2ln", ManifestError::Malformed, "no line end"},
      {"signature not base64", head + file + "signature c2l\n", ManifestError::Malformed, "not base64"},
      {"signature empty", head + file + "signature \n", ManifestError::Malformed, "not base64"},
      {"signature with blank", head + file + "signature c2ln c2ln\n", ManifestError::Malformed,
       "expected \"signature BASE64\""},
      {"scope missing", "vxupdate-manifest 2\n" + seq + exp + file + kSignatureLine, ManifestError::Malformed,
       "line 4: expected \"scope NAME\""},
      {"scope upper case", "vxupdate-manifest 2\n" + seq + exp + "scope Sales\n" + file + kSignatureLine,
       ManifestError::Malformed, "line 4: scope"},
      {"scope with a slash", "vxupdate-manifest 2\n" + seq + exp + "scope a/b\n" + file + kSignatureLine,
       ManifestError::Malformed, "line 4: scope"},
      {"scope not encoded", "vxupdate-manifest 2\n" + seq + exp + "scope %61\n" + file + kSignatureLine,
       ManifestError::Malformed, "line 4: scope"},
      {"scope empty", "vxupdate-manifest 2\n" + seq + exp + "scope \n" + file + kSignatureLine,
       ManifestError::Malformed, "line 4"},
      {"header order", "vxupdate-manifest 2\n" + seq + "scope sales\n" + exp + file + kSignatureLine,
       ManifestError::Malformed, "line 3: expected \"expires"},
      {"a format-1 file line", head + Line("a.dll") + kSignatureLine, ManifestError::Malformed,
       "line 5: unknown line kind \"a.dll\""},
      {"unknown line kind", head + "mirror http://a/\n" + kSignatureLine, ManifestError::Malformed,
       "line 5: unknown line kind \"mirror\""},
      {"keyword in upper case", head + "FILE " + Line("a.dll") + kSignatureLine, ManifestError::Malformed,
       "unknown line kind"},
      {"a second scope", head + "scope sales\n" + kSignatureLine, ManifestError::Malformed,
       "unknown line kind \"scope\""},
      {"empty line", head + "\n" + kSignatureLine, ManifestError::Malformed,
       "line 5: unknown line kind \"\""},
      {"file line short", head + "file a.dll 3 2025-03-01T09:12:33Z\n" + kSignatureLine,
       ManifestError::Malformed, "line 5: expected \"file\" and 4 fields"},
      {"file line trailing blank", head + file.substr(0, file.size() - 1) + " \n" + kSignatureLine,
       ManifestError::Malformed, "line 5: expected \"file\""},
      {"file path upper case", head + FileLine("A.dll") + kSignatureLine, ManifestError::Malformed,
       "upper-case"},
      {"file size leading zero", head + FileLine("a.dll", "03") + kSignatureLine, ManifestError::Malformed,
       "leading zeros"},
      {"same path twice", head + file + FileLine("b.dll") + file + kSignatureLine, ManifestError::Malformed,
       "lines 5 and 7 both list \"a.dll\""},
      {"CR LF", head + file.substr(0, file.size() - 1) + "\r\n" + kSignatureLine, ManifestError::Malformed,
       "CR LF"},
      {"tab", head + "file\t" + Line("a.dll") + kSignatureLine, ManifestError::Malformed, "tab"},
  };
  for (const auto& c : cases) {
    const ManifestParse parsed = ParseManifest(c.text);
    EXPECT_EQ(parsed.Error, c.error) << c.name << ": " << parsed.Detail;
    EXPECT_NE(parsed.Detail.find(c.detailPart), std::string::npos) << c.name << ": " << parsed.Detail;
    EXPECT_TRUE(parsed.Value.Entries.empty()) << c.name;
    EXPECT_TRUE(parsed.Signature.empty()) << c.name << ": a refused list hands out no signature";
  }
}

// Built from the length constant, so it stays valid if that changes. The letter matters: the same
// length of capital "C" is refused below.
const std::string kSalt(kRolloutSaltLength, 'c');

// Size and hash differ from those of FileLine, so a test can list one path in both sets and still
// see which set an entry came from.
std::string StableLine(const std::string& path, const std::string& hash = kHashB) {
  return "stable " + path + " 5 2025-02-01T08:00:00Z " + hash + "\n";
}

// A staged list: the share and salt, the new files and the stable set, each
// sorted by path; the writer puts the stable lines after the file lines.
TEST(Manifest2, ReadsAndWritesAStagedRelease) {
  // The stable line for sales.exe stands before the file line for the same path. Both are allowed:
  // the two sets are kept apart, and a path has to be unique only within its own set.
  const std::string text = kHeader2 + "rollout 5 " + kSalt + "\n" + StableLine("sales.exe") +
                           FileLine("sales.exe") + StableLine("old.dll") + kSignatureLine;
  const ManifestParse parsed = ParseManifest(text);
  ASSERT_TRUE(parsed.Ok()) << parsed.Detail;
  // Must hold before the lines below look inside, because reading an empty optional is undefined
  // behaviour.
  ASSERT_TRUE(parsed.Value.Rollout);
  EXPECT_EQ(parsed.Value.Rollout->Percent, 5);
  EXPECT_EQ(parsed.Value.Rollout->Salt, kSalt);
  ASSERT_EQ(parsed.Value.Entries.size(), 1u);
  EXPECT_EQ(DigestHex(parsed.Value.Entries[0].Digest), kHashA);
  ASSERT_EQ(parsed.Value.StableEntries.size(), 2u);
  EXPECT_EQ(parsed.Value.StableEntries[0].Path, "old.dll") << "sorted";
  EXPECT_EQ(parsed.Value.StableEntries[1].Size, 5);
  EXPECT_EQ(WriteManifest(parsed.Value), kHeader2 + "rollout 5 " + kSalt + "\n" + FileLine("sales.exe") +
                                             StableLine("old.dll") + StableLine("sales.exe"));

  // The share's ends, and a staged release with no stable set yet.
  for (const std::string share : {"0", "100"}) {
    // Both ends belong to the range: 0 and 100 parse, while 101 is refused in the next table. A
    // rollout line needs neither file nor stable lines after it.
    const ManifestParse edge =
        ParseManifest(kHeader2 + "rollout " + share + " " + kSalt + "\n" + kSignatureLine);
    ASSERT_TRUE(edge.Ok()) << share << ": " << edge.Detail;
    EXPECT_EQ(edge.Value.Rollout->Percent, std::stoi(share));
    EXPECT_TRUE(edge.Value.StableEntries.empty());
  }
}

TEST(Manifest2, RefusesBrokenRolloutLines) {
  const std::string head = kHeader2;
  const std::string rollout = "rollout 50 " + kSalt + "\n";
  const BadCase cases[] = {
      {"share above 100", head + "rollout 101 " + kSalt + "\n" + kSignatureLine, ManifestError::Malformed,
       "line 5: rollout share \"101\" is not a whole percent"},
      {"share leading zero", head + "rollout 050 " + kSalt + "\n" + kSignatureLine, ManifestError::Malformed,
       "rollout share"},
      {"share negative", head + "rollout -1 " + kSalt + "\n" + kSignatureLine, ManifestError::Malformed,
       "rollout share"},
      {"share with fraction", head + "rollout 5.5 " + kSalt + "\n" + kSignatureLine, ManifestError::Malformed,
       "rollout share"},
      {"huge share", head + "rollout 99999999999999999999999 " + kSalt + "\n" + kSignatureLine,
       ManifestError::Malformed, "rollout share"},
      {"salt upper case", head + "rollout 5 " + std::string(kRolloutSaltLength, 'C') + "\n" + kSignatureLine,
       ManifestError::Malformed, "rollout salt"},
      {"salt short", head + "rollout 5 abc\n" + kSignatureLine, ManifestError::Malformed, "rollout salt"},
      {"salt long", head + "rollout 5 " + kSalt + "0\n" + kSignatureLine, ManifestError::Malformed,
       "rollout salt"},
      {"salt missing", head + "rollout 5\n" + kSignatureLine, ManifestError::Malformed,
       "expected \"rollout\" and 2 fields"},
      {"two rollout lines", head + rollout + rollout + kSignatureLine, ManifestError::Malformed,
       "line 6: a second \"rollout\" line"},
      {"stable without rollout", head + FileLine("a.dll") + StableLine("a.dll") + kSignatureLine,
       ManifestError::Malformed, "line 6: a \"stable\" line without a \"rollout\" line"},
      {"stable path twice", head + rollout + StableLine("a.dll") + StableLine("a.dll") + kSignatureLine,
       ManifestError::Malformed, "lines 6 and 7 both list \"a.dll\""},
      {"stable bad hash", head + rollout + StableLine("a.dll", std::string(64, 'G')) + kSignatureLine,
       ManifestError::Malformed, "SHA-256"},
      {"stable path upper case", head + rollout + StableLine("A.dll") + kSignatureLine,
       ManifestError::Malformed, "upper-case"},
      {"stable line short", head + rollout + "stable a.dll 5\n" + kSignatureLine, ManifestError::Malformed,
       "expected \"stable\" and 4 fields"},
  };
  for (const auto& c : cases) {
    const ManifestParse parsed = ParseManifest(c.text);
    EXPECT_EQ(parsed.Error, c.error) << c.name << ": " << parsed.Detail;
    EXPECT_NE(parsed.Detail.find(c.detailPart), std::string::npos) << c.name << ": " << parsed.Detail;
    // In "two rollout lines" the first line is good and was read before the fault, so this shows
    // that it is dropped again with the rest.
    EXPECT_FALSE(parsed.Value.Rollout) << c.name;
    EXPECT_TRUE(parsed.Value.StableEntries.empty()) << c.name;
  }
}

TEST(Manifest2, SplitFindsOnlyAWellFormedLastLine) {
  const std::string body = kHeader2 + FileLine("a.dll");
  // The last line has to end in LF, hold the keyword followed by a blank, and carry base64 that is
  // not empty. "signatures" fails on the keyword, and in the last row the empty line after the
  // signature counts as the last one. The reason for a refusal is returned through problem.
  const std::pair<std::string, const char*> cases[] = {
      {"", "LF"},
      {body, "not a \"signature\" line"},
      {body + "signature c2ln", "LF"},
      {body + "signature !!!!\n", "no base64"},
      {body + "signature \n", "no base64"},
      {body + "signatures c2ln\n", "not a \"signature\" line"},
      {"signature c2ln\n\n", "not a \"signature\" line"},
  };
  for (const auto& [text, part] : cases) {
    std::string problem;
    EXPECT_FALSE(SplitSignatureLine(text, problem)) << text;
    EXPECT_NE(problem.find(part), std::string::npos) << text << ": " << problem;
  }
  std::string problem;
  // The split does not look at what comes before the last line, so a text with no header at all is
  // split into an empty signed part and a signature. Whether the rest is a list is for
  // ParseManifest to say.
  const auto alone = SplitSignatureLine("signature c2ln\n", problem);
  ASSERT_TRUE(alone);
  EXPECT_EQ(alone->Signed, "");
}

TEST(Manifest2, ScopeNamesAreFolderNamesAsRequested) {
  // A scope is a single folder name in the encoding of request paths. A name with either kind of
  // slash gives an empty string, the same result as for an empty name, so a caller has to treat
  // empty as "no usable scope".
  EXPECT_EQ(ManifestScopeName("Sales"), "sales");
  EXPECT_EQ(ManifestScopeName("My App"), "my%20app");
  EXPECT_EQ(ManifestScopeName("\xB0\xA1"), "%B0%A1");
  EXPECT_EQ(ManifestScopeName(""), "");
  EXPECT_EQ(ManifestScopeName("a/b"), "");
  EXPECT_EQ(ManifestScopeName("a\\b"), "");
}

TEST(ManifestTime, ReadsAndWritesTheUtcForm) {
  // The rows sit on edges: the first FILETIME second, the start of Unix time, a leap day in a
  // century year divisible by 400, the first second beyond a signed 32-bit Unix time, and the last
  // second of a four-digit year.
  const std::pair<const char*, CivilTime> cases[] = {
      {"1601-01-01T00:00:00Z", {1601, 1, 1, 0, 0, 0}},      {"1970-01-01T00:00:00Z", {1970, 1, 1, 0, 0, 0}},
      {"2000-02-29T23:59:59Z", {2000, 2, 29, 23, 59, 59}},  {"2038-01-19T03:14:08Z", {2038, 1, 19, 3, 14, 8}},
      {"9999-12-31T23:59:59Z", {9999, 12, 31, 23, 59, 59}},
  };
  for (const auto& [text, civil] : cases) {
    EXPECT_EQ(ParseManifestTime(text), std::optional(CivilToFileTime(civil))) << text;
    // Adds the largest fraction of a second and expects the same text, so the writer has to cut
    // and not round.
    EXPECT_EQ(FormatManifestTime(CivilToFileTime(civil) + kTicksPerSecond - 1), text);
  }
  EXPECT_FALSE(ParseManifestTime("1900-02-29T00:00:00Z"));  // not a leap year
  EXPECT_FALSE(ParseManifestTime("2025-04-31T00:00:00Z"));
  EXPECT_FALSE(ParseManifestTime("2025-00-10T00:00:00Z"));
  // The fields have a fixed width, so a month of one digit is refused. The next check does the
  // same for a lower-case "t" and "z", which leaves one spelling per second.
  EXPECT_FALSE(ParseManifestTime("2025-1-10T00:00:00Z"));
  EXPECT_FALSE(ParseManifestTime("2025-01-10t00:00:00z"));
  // The range takes in the whole last second of 9999 and ends where the year would need a fifth
  // digit. At the other end it starts at tick 0, the beginning of 1601, so -1 is already outside.
  EXPECT_TRUE(ManifestTimeInRange(CivilToFileTime({9999, 12, 31, 23, 59, 59}) + kTicksPerSecond - 1));
  EXPECT_FALSE(ManifestTimeInRange(CivilToFileTime({10000, 1, 1, 0, 0, 0})));
  EXPECT_FALSE(ManifestTimeInRange(-1));
}

}  // namespace
// Patch lines: after their file's line, found by the base a desk holds.
std::string PatchLine(const std::string& path, const std::string& base, const std::string& patch = kHashB,
                      const std::string& size = "2") {
  // The size comes last here, after the base hash and the patch hash, unlike in a file line, where
  // the hash is last.
  return "patch " + path + " " + base + " " + patch + " " + size + "\n";
}
// Begins with zeros and so sorts before kHashB, which lets the tests see that patches are ordered
// by base.
const std::string kHashC = std::string(63, '0') + "c";

// Turns hex text into bytes, two digits at a time: "e3" becomes 14 * 16 + 3 = 227. It expects 64
// hex digits, as std::stoi and substr throw on text that is not hex or is too short. It does not
// use DigestHex, so the two can be checked against each other.
Sha256Digest DigestOf(const std::string& hex) {
  Sha256Digest digest{};
  for (std::size_t i = 0; i < digest.size(); ++i)
    digest[i] = static_cast<std::uint8_t>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
  return digest;
}

TEST(Manifest2, PatchLinesBelongToTheFileLineTheyFollow) {
  // Both patch lines follow the line for b.dll and belong to it; a.dll comes after them and gets
  // none. The patches have to stay with their entry when the parser later sorts the files.
  const std::string text = kHeader2 + FileLine("b.dll") + PatchLine("b.dll", kHashB, kHashC, "9") +
                           PatchLine("b.dll", kHashC) + FileLine("a.dll") + kSignatureLine;
  const ManifestParse parsed = ParseManifest(text);
  ASSERT_TRUE(parsed.Ok()) << parsed.Detail;
  EXPECT_TRUE(parsed.Value.Find("a.dll")->Patches.empty());
  const ManifestEntry& b = *parsed.Value.Find("b.dll");
  ASSERT_EQ(b.Patches.size(), 2u);
  EXPECT_EQ(b.Patches[0].Base, DigestOf(kHashC)) << "sorted by base";
  // A copy, so that one bit of it can be changed below. The desk's present file is identified by
  // this hash, and PatchFrom returns the patch that starts from it.
  Sha256Digest base = DigestOf(kHashB);
  ASSERT_NE(b.PatchFrom(base), nullptr);
  EXPECT_EQ(b.PatchFrom(base)->PatchSize, 9);
  EXPECT_EQ(DigestHex(b.PatchFrom(base)->PatchDigest), kHashC);
  // Flips the lowest bit of the first byte, e3 to e2. With a base that is not listed there is no
  // patch, and PatchFrom returns null.
  base[0] ^= 1;
  EXPECT_EQ(b.PatchFrom(base), nullptr);
  // The writer puts them back after their file line, sorted by base.
  EXPECT_EQ(WriteManifest(parsed.Value), kHeader2 + FileLine("a.dll") + FileLine("b.dll") +
                                             PatchLine("b.dll", kHashC) +
                                             PatchLine("b.dll", kHashB, kHashC, "9"));
}

TEST(Manifest2, RefusesBrokenPatchLines) {
  const std::string file = FileLine("a.dll");  // its digest is kHashA
  const BadCase cases[] = {
      {"before any file line", kHeader2 + PatchLine("a.dll", kHashB) + file + kSignatureLine,
       ManifestError::Malformed, "line 5: the patch line for \"a.dll\" does not follow"},
      {"after another file's line",
       kHeader2 + file + FileLine("b.dll") + PatchLine("a.dll", kHashB) + kSignatureLine,
       ManifestError::Malformed, "line 7: the patch line"},
      {"for a path not listed", kHeader2 + file + PatchLine("c.dll", kHashB) + kSignatureLine,
       ManifestError::Malformed, "does not follow"},
      {"from the file itself", kHeader2 + file + PatchLine("a.dll", kHashA) + kSignatureLine,
       ManifestError::Malformed, "own bytes"},
      {"two for one base",
       kHeader2 + file + PatchLine("a.dll", kHashB) + PatchLine("a.dll", kHashB, kHashC) + kSignatureLine,
       ManifestError::Malformed, "line 7: a second patch"},
      {"base not hex", kHeader2 + file + PatchLine("a.dll", std::string(64, 'A')) + kSignatureLine,
       ManifestError::Malformed, "base SHA-256"},
      {"patch hash short", kHeader2 + file + PatchLine("a.dll", kHashB, kHashC.substr(1)) + kSignatureLine,
       ManifestError::Malformed, "patch SHA-256"},
      {"size zero", kHeader2 + file + PatchLine("a.dll", kHashB, kHashC, "0") + kSignatureLine,
       ManifestError::Malformed, "patch size 0"},
      {"size leading zero", kHeader2 + file + PatchLine("a.dll", kHashB, kHashC, "07") + kSignatureLine,
       ManifestError::Malformed, "leading zeros"},
      {"size too large",
       kHeader2 + file + PatchLine("a.dll", kHashB, kHashC, "9223372036854775808") + kSignatureLine,
       ManifestError::Malformed, "too large"},
      {"three fields", kHeader2 + file + "patch a.dll " + kHashB + " " + kHashC + "\n" + kSignatureLine,
       ManifestError::Malformed, "expected \"patch\" and 4 fields"},
      {"in format 1", kHeader + Line("a.dll") + PatchLine("a.dll", kHashB), ManifestError::Malformed,
       "line 5"},
      {"after a stable line",
       kHeader2 + "rollout 5 " + kSalt + "\n" + file + StableLine("a.dll", kHashC) +
           PatchLine("a.dll", kHashB) + kSignatureLine,
       ManifestError::Malformed, "line 8"},
  };
  for (const auto& c : cases) {
    const ManifestParse parsed = ParseManifest(c.text);
    EXPECT_EQ(parsed.Error, c.error) << c.name << ": " << parsed.Detail;
    EXPECT_NE(parsed.Detail.find(c.detailPart), std::string::npos) << c.name << ": " << parsed.Detail;
    EXPECT_TRUE(parsed.Value.Entries.empty()) << c.name;
  }
}

}  // namespace vx
