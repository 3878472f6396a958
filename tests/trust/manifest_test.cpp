#include "trust/manifest.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

constexpr char kHashA[] = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
constexpr char kHashB[] = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

const std::string kHeader =
    "vxupdate-manifest 1\n"
    "sequence 20250301093000\n"
    "expires 2025-03-31T09:30:00Z\n";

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
  const ManifestEntry* blank = m.Find("my%20file.dat");
  ASSERT_NE(blank, nullptr);
  EXPECT_EQ(blank->Size, 0);
  EXPECT_EQ(DigestHex(blank->Digest), kHashB);
  EXPECT_EQ(m.Find("Sales.exe"), nullptr) << "lookups take the request path, already lower case";
  EXPECT_EQ(m.Find("sales.ex"), nullptr);
  EXPECT_EQ(m.Find("my file.dat"), nullptr);
}

TEST(Manifest, NoFilesIsAValidPublication) {
  const ManifestParse parsed = ParseManifest(kHeader);
  ASSERT_TRUE(parsed.Ok()) << parsed.Detail;
  EXPECT_TRUE(parsed.Value.Entries.empty());
}

TEST(Manifest, WriterIsCanonicalAndSorted) {
  Manifest m;
  m.Sequence = 7;
  m.Expires = CivilToFileTime({2030, 1, 2, 3, 4, 5}) + 9'999'999;  // fraction cut
  ManifestEntry b{"b.dll", 12, CivilToFileTime({2024, 2, 29, 0, 0, 1}) + 1, {}};
  ManifestEntry a{"a-b.txt", 1, CivilToFileTime({1601, 1, 1, 0, 0, 0}), {}};
  ManifestEntry prefix{"a", 0, CivilToFileTime({9999, 12, 31, 23, 59, 59}), {}};
  b.Digest[0] = 0xAB;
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
  const ManifestParse parsed = ParseManifest(text);
  ASSERT_TRUE(parsed.Ok()) << parsed.Detail;
  EXPECT_EQ(WriteManifest(parsed.Value), text);
}

TEST(Manifest, FileOrderDoesNotMatter) {
  const ManifestParse sorted = ParseManifest(kHeader + Line("a.dll") + Line("b.dll"));
  const ManifestParse reversed = ParseManifest(kHeader + Line("b.dll") + Line("a.dll"));
  ASSERT_TRUE(sorted.Ok() && reversed.Ok());
  EXPECT_EQ(sorted.Value, reversed.Value);
}

TEST(Manifest, LargestNumbersFit) {
  const ManifestParse parsed =
      ParseManifest("vxupdate-manifest 1\nsequence 18446744073709551615\nexpires 2025-03-31T09:30:00Z\n" +
                    Line("big.bin", "9223372036854775807"));
  ASSERT_TRUE(parsed.Ok()) << parsed.Detail;
  EXPECT_EQ(parsed.Value.Sequence, 18446744073709551615u);
  EXPECT_EQ(parsed.Value.Entries[0].Size, 9223372036854775807);
}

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
    EXPECT_TRUE(parsed.Value.Entries.empty()) << c.name << ": a refused manifest hands out no entries";
  }
}

TEST(Manifest, HostileBytesAreQuotedSafelyInTheReason) {
  const ManifestParse parsed = ParseManifest(std::string("\x01\x02\xFF\"\n", 5));
  EXPECT_EQ(parsed.Error, ManifestError::UnknownFormat);
  EXPECT_NE(parsed.Detail.find("\\x01\\x02\\xFF\\x22"), std::string::npos) << parsed.Detail;
}

// Whatever byte a name holds, the path the updater requests for it is one a
// manifest line may carry: parser and request encoding agree.
TEST(Manifest, EveryRequestPathTheUpdaterSendsIsAccepted) {
  for (int b = 1; b < 256; ++b) {
    const std::string name = std::string("Dir\\x") + static_cast<char>(b) + "Y.dll";
    const std::string path = ManifestRequestPath(name);
    const ManifestParse parsed = ParseManifest(kHeader + Line(path));
    ASSERT_TRUE(parsed.Ok()) << "byte " << b << ": " << parsed.Detail;
    EXPECT_NE(parsed.Value.Find(path), nullptr);
  }
}

TEST(Manifest, RequestPathsAreTheUpdatersRequests) {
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

TEST(ManifestTime, ReadsAndWritesTheUtcForm) {
  const std::pair<const char*, CivilTime> cases[] = {
      {"1601-01-01T00:00:00Z", {1601, 1, 1, 0, 0, 0}},      {"1970-01-01T00:00:00Z", {1970, 1, 1, 0, 0, 0}},
      {"2000-02-29T23:59:59Z", {2000, 2, 29, 23, 59, 59}},  {"2038-01-19T03:14:08Z", {2038, 1, 19, 3, 14, 8}},
      {"9999-12-31T23:59:59Z", {9999, 12, 31, 23, 59, 59}},
  };
  for (const auto& [text, civil] : cases) {
    EXPECT_EQ(ParseManifestTime(text), std::optional(CivilToFileTime(civil))) << text;
    EXPECT_EQ(FormatManifestTime(CivilToFileTime(civil) + kTicksPerSecond - 1), text);
  }
  EXPECT_FALSE(ParseManifestTime("1900-02-29T00:00:00Z"));  // not a leap year
  EXPECT_FALSE(ParseManifestTime("2025-04-31T00:00:00Z"));
  EXPECT_FALSE(ParseManifestTime("2025-00-10T00:00:00Z"));
  EXPECT_FALSE(ParseManifestTime("2025-1-10T00:00:00Z"));
  EXPECT_FALSE(ParseManifestTime("2025-01-10t00:00:00z"));
  EXPECT_TRUE(ManifestTimeInRange(CivilToFileTime({9999, 12, 31, 23, 59, 59}) + kTicksPerSecond - 1));
  EXPECT_FALSE(ManifestTimeInRange(CivilToFileTime({10000, 1, 1, 0, 0, 0})));
  EXPECT_FALSE(ManifestTimeInRange(-1));
}

}  // namespace
}  // namespace vx
