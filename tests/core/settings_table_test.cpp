// The settings table: what a value the reader cannot read gives (the default
// or the largest value, and one warning naming it), the run log's lines for
// those warnings and for an unsigned desk, and the reference page
// docs/settings.md, which must show exactly the table's rows.
#include "core/settings_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/run_log_block.h"
#include "core/settings_loader.h"
#include "support/captured_log.h"
#include "support/temp_folder.h"
#include "sys/files.h"

namespace vx {
namespace {

// Turns a path relative to the source tree into one the test can open, on Windows builds through
// Wine's drive for the Unix root.
std::string SourcePath(const std::string& relative) {
  std::string path = std::string(VX_SOURCE_DIR) + "/" + relative;
#ifdef _WIN32
  path = "Z:" + path;  // the source tree as Wine shows it
#endif
  return path;
}

// Each test writes its own Upd.ini into a folder that lives as long as the test, then reads it
// through a SettingsReader or the loader.
class SettingsFile : public ::testing::Test {
 protected:
  // The path is the same on each call, so a later text replaces the earlier one. EXPECT is used
  // because ASSERT cannot return from a function that has a result.
  std::string Write(const std::string& text) {
    const std::string file = folder_.Path() + "\\Upd.ini";
    EXPECT_TRUE(WriteWholeFile(file, text));
    return file;
  }
  test::TempFolder folder_;
};

TEST_F(SettingsFile, UnreadableValuesTakeTheDefaultWithOneWarning) {
  struct Case {
    const char* line;  // in section SERVER
    std::int64_t timeout;
    const char* warning;  // "": none
  };
  // The rows sit on the edges of the range 1 to 3600. A missing or blank value is silent, and
  // blanks around a number are dropped. 3600 is accepted, while 3601 is cut to 3600 with a
  // warning. The last number does not fit in 64 bits, yet must be reported as too large and not as
  // unreadable.
  const Case cases[] = {
      {"", 30, ""},
      {"TIMEOUT=", 30, ""},
      {"TIMEOUT=  \t", 30, ""},
      {"TIMEOUT= 45 ", 45, ""},
      {"TIMEOUT=3600", 3600, ""},
      {"TIMEOUT=abc", 30, "[SERVER] TIMEOUT=\"abc\" is not a whole number: the default 30 is taken"},
      {"TIMEOUT=-5", 30, "[SERVER] TIMEOUT=\"-5\" is not a whole number: the default 30 is taken"},
      {"TIMEOUT=1.5", 30, "[SERVER] TIMEOUT=\"1.5\" is not a whole number: the default 30 is taken"},
      {"TIMEOUT=0", 30, "[SERVER] TIMEOUT=\"0\" is not above 0: the default 30 is taken"},
      {"TIMEOUT=3601", 3600, "[SERVER] TIMEOUT=\"3601\" is above 3600: the largest value 3600 is taken"},
      {"TIMEOUT=99999999999999999999999", 3600,
       "[SERVER] TIMEOUT=\"99999999999999999999999\" is above 3600: the largest value 3600 is taken"},
  };
  for (const auto& c : cases) {
    // A new reader for each case, so its warnings are this case's alone.
    SettingsReader reader(Write(std::string("[SERVER]\r\n") + c.line + "\r\n"));
    EXPECT_EQ(reader.Number("SERVER", "TIMEOUT"), c.timeout) << c.line;
    // Looks at the first character of the warning: "" gives an empty list, not a list holding one
    // empty text.
    const std::vector<std::string> expected =
        *c.warning ? std::vector<std::string>{c.warning} : std::vector<std::string>{};
    EXPECT_EQ(reader.Warnings(), expected) << c.line;
  }
}

TEST_F(SettingsFile, WordsAndFlagsOutsideTheirRowWarn) {
  SettingsReader reader(
      Write("[PROGRAM]\r\nWINDOW=Work\r\n[SERVER]\r\nREVOCATION=strcit\r\n"
            "REBOOTWHENSELFUPDATE=yes\r\nMANIFEST=\r\n[LOG]\r\nLEVEL=loud\r\n"));
  // The file says "Work"; the word comes back in the row's lower-case spelling, without a warning.
  EXPECT_EQ(reader.Word("PROGRAM", "WINDOW"), "work");
  EXPECT_EQ(reader.Word("SERVER", "REVOCATION"), "soft");
  EXPECT_FALSE(reader.Flag("SERVER", "REBOOTWHENSELFUPDATE")) << "no digits: 0, as Windows reads it";
  EXPECT_EQ(reader.Word("LOG", "LEVEL"), "normal");
  EXPECT_EQ(reader.Text("SERVER", "MANIFEST"), "vxupdate.manifest") << "empty takes the default";
  EXPECT_EQ(reader.Text("DB", "Port"), "1521") << "missing takes the default";
  // Only the three unusable values are listed. The empty MANIFEST and the missing Port also took
  // defaults, but silently.
  EXPECT_EQ(reader.Warnings(),
            (std::vector<std::string>{
                "[SERVER] REVOCATION=\"strcit\" is none of soft|strict: the default soft is taken",
                "[SERVER] REBOOTWHENSELFUPDATE=\"yes\" is neither 0 nor 1: 0 is taken",
                "[LOG] LEVEL=\"loud\" is none of off|normal|debug: the default normal is taken"}));
  // A key outside the table is a mistake in the program, not in the file, so it throws instead of
  // giving a default.
  EXPECT_THROW(reader.Text("SERVER", "NOSUCHKEY"), std::logic_error);
}

// The loader's warnings reach the run log as WARN lines of area "settings",
// after the start lines; a desk without PUBLICKEY gets one more.
TEST_F(SettingsFile, RunLogNamesEachMistakeAndTheUnsignedDesk) {
  struct Case {
    const char* server;
    std::vector<std::string> lines;
  };
  const std::string unsigned_ =
      "[SERVER] PUBLICKEY is not set: this desk's updates are not verified (see docs/security.md)";
  // The last case sets PUBLICKEY to text that is no key. It still counts as set here, so the
  // unsigned line is not expected.
  const Case cases[] = {
      {"URL=http://h/app/\r\n", {unsigned_}},
      {"URL=http://h/app/\r\nTIMEOUT=soon\r\nMINRATE=0\r\n",
       {"[SERVER] TIMEOUT=\"soon\" is not a whole number: the default 30 is taken",
        "[SERVER] MINRATE=\"0\" is not above 0: the default 4096 is taken", unsigned_}},
      {"URL=http://h/app/\r\nPUBLICKEY=not a key\r\nREQUESTFLOOR=1e3\r\n",
       {"[SERVER] REQUESTFLOOR=\"1e3\" is not a whole number: the default 60 is taken"}},
  };
  for (const auto& c : cases) {
    Write(std::string("[PROGRAM]\r\nMAINPROGRAM=Main.exe\r\n[SERVER]\r\n") + c.server);
    RunSettings settings;
    CancelRequest cancel;
    LoadRunSettings(settings, cancel, folder_.Path() + "\\Upd.exe", {});
    // The cases share one folder, so the log is deleted to keep the previous case's WARN lines out
    // of this count.
    DeleteFileAt(RunLogPath(settings));
    OpenRunLogBlock(settings, cancel, {}, "1.0");
    // Closed before the file is read back below.
    CloseRunLogBlock();
    std::vector<std::string> warnings;
    // A missing log reads as empty text. That still fails the comparison below, because each case
    // expects at least one warning.
    for (const auto& text : test::SplitLogFile(ReadWholeFile(RunLogPath(settings)).value_or(""))) {
      if (text.empty()) continue;
      const auto line = test::ParseLogLine(text);
      if (line.Severity == "WARN") {
        EXPECT_EQ(line.Area, "settings") << line.Message;
        warnings.push_back(line.Message);
      }
    }
    EXPECT_EQ(warnings, c.lines) << c.server;
    // Holds for the TIMEOUT=soon case too: the unreadable value leaves the default of 30 seconds.
    EXPECT_EQ(settings.Limits.Silence, std::chrono::seconds(30)) << c.server;
  }
}

// --- the reference page -------------------------------------------------------

std::string Code(std::string_view text) { return "`" + std::string(text) + "`"; }

// The row as docs/settings.md shows it.
std::string PageLine(const SettingRow& row) {
  std::string kind = to_string(row.Kind);
  if (row.Kind == SettingKind::Number) kind += ", at most " + std::to_string(row.Max);
  if (row.Kind == SettingKind::Word) {
    std::string words;
    // Each bar closes one code span and opens the next: off|normal|debug becomes `off`, `normal`,
    // `debug`, with the outer marks added below.
    for (char c : row.Words) words += c == '|' ? std::string("`, `") : std::string(1, c);
    kind += ": `" + words + "`";
  }
  // DefaultShown wins over the real default when the row has one. Without it, an empty default is
  // shown as the plain word and any other as code.
  std::string shown = !row.DefaultShown.empty() ? std::string(row.DefaultShown)
                      : row.Default.empty()     ? std::string("empty")
                                                : Code(row.Default);
  if (row.EmptyTakesDefault) shown += " (also when empty)";
  // The page is compared with this text character by character, so a change of spacing or column
  // order here needs the same change in docs/settings.md.
  return "| " + Code(row.Section) + " | " + Code(row.Name) + " | " + kind + " | " + shown + " | " +
         std::string(row.Meaning) + " |";
}

// The table lines of the page between its two markers.
std::vector<std::string> PageTable(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    // The page is opened in binary mode, so a carriage return stays at the end of the line and
    // would make each comparison fail.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find("<!-- settings table begin") == 0) inside = true;
    if (line.find("<!-- settings table end") == 0) inside = false;
    // Table rows begin with a code cell, so this prefix leaves out the markers, the heading row
    // and the dashes under it.
    if (inside && line.rfind("| `", 0) == 0) lines.push_back(line);
  }
  return lines;
}

TEST(SettingsReference, PageShowsExactlyTheTable) {
  std::ifstream file(SourcePath("docs/settings.md"), std::ios::binary);
  ASSERT_TRUE(file) << "docs/settings.md";
  std::stringstream text;
  text << file.rdbuf();
  const std::vector<std::string> page = PageTable(text.str());
  std::vector<std::string> table;
  for (const SettingRow& row : SettingsTable()) table.push_back(PageLine(row));
  // The two loops name the rows that differ, one direction each. They cannot see a wrong order or
  // a row shown twice; the comparison at the end does.
  for (const auto& line : table) {
    EXPECT_NE(std::find(page.begin(), page.end(), line), page.end()) << "missing on the page:\n" << line;
  }
  for (const auto& line : page) {
    EXPECT_NE(std::find(table.begin(), table.end(), line), table.end()) << "not in the table:\n" << line;
  }
  // Printed on failure as the complete table, ready to be put between the page's markers.
  std::string expected;
  for (const auto& line : table) expected += line + "\n";
  EXPECT_EQ(page, table) << "the page's table, in the table's order:\n" << expected;
}

}  // namespace
}  // namespace vx
