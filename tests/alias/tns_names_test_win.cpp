/*
 * Runs the alias step against the real registry and real folders and judges it by the messages it
 * sends, the exact bytes of TNSNames.ora and the files left beside it. The fixture supplies
 * complete settings and a client folder but registers no client, so a test that needs one calls
 * Install before Check. Tests that loop over cases use a new message recorder for each case, which
 * keeps one case's messages out of the next.
 */
#include "alias/tns_names.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "alias/tns_names_text.h"
#include "core/settings_loader.h"
#include "core/texts.h"
#include "support/captured_log.h"
#include "support/oracle_keys_win.h"
#include "support/temp_folder.h"
#include "sys/code_page.h"
#include "sys/files.h"

// Every test here changes HKLM\SOFTWARE\ORACLE: they run one after another in
// this one program, never beside each other.

namespace vx {
namespace {

// Stores the two kinds of message in separate lists instead of showing them, so a test can tell
// the missing-client box from a file error and nobody has to dismiss anything.
class Recorded : public UserMessages {
 public:
  void ShowRunMessage(const std::wstring& text) override { RunMessages.push_back(text); }
  void ShowStandardError(const std::string& errorText) override { StandardErrors.push_back(errorText); }
  std::vector<std::wstring> RunMessages;
  std::vector<std::string> StandardErrors;
};

std::wstring Warning() {
  // The two lines are joined by a lone CR and converted together; the tests compare the result
  // exactly, so a CR LF between them would fail.
  return WideFromKorean(std::string(texts::kOracleMissingLine1) + "\r" + texts::kOracleMissingLine2.Text());
}

// Host, port and SID repeat the values from SetUp. The text comes from the program's own line
// builder, so tests using it check whether and where an entry lands, not how it is worded.
std::string Entry(const std::string& alias, const std::string& port = "1521") {
  return JoinLines(TnsEntryLines(alias, "10.1.2.3", port, "ORCL"));
}

// The directory iterator promises no order, so a comparison with a list is dependable only for a
// single name, as the tests here use it.
std::vector<std::string> EntriesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    names.push_back(e.path().filename().string());
  return names;
}

// An application folder and a client home with its configuration folder;
// the registry starts without any client.
class TnsNamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The final backslash is needed because file names are appended directly, as in AppDir +
    // "Main.ini".
    state_.AppDir = app_.Path() + "\\";
    state_.DbAlias = "SALES";
    state_.DbHost = "10.1.2.3";
    state_.DbPort = "1521";
    state_.DbSID = "ORCL";
    home_ = client_.Path() + "\\ora92";
    admin_ = home_ + "\\network\\ADMIN";
    ASSERT_TRUE(CreateFolders(admin_));
  }

  std::string TnsFile() const { return admin_ + "\\TNSNames.ora"; }
  void Install() { ASSERT_TRUE(keys_.Install(home_)); }
  void WriteTns(const std::string& text) { ASSERT_TRUE(WriteWholeFile(TnsFile(), text)); }
  // The marker tells a missing file from an empty one in a failed comparison.
  std::string ReadTns() const { return ReadWholeFile(TnsFile()).value_or("<missing>"); }
  void WriteMainIni(const std::string& text) {
    ASSERT_TRUE(WriteWholeFile(state_.AppDir + "Main.ini", text));
  }
  void SetReadOnly(const std::string& path, bool readOnly) {
    ASSERT_TRUE(
        ::SetFileAttributesA(path.c_str(), readOnly ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL));
  }
  void Check() { CheckTnsNames(state_, messages_); }
  void ExpectNoMessages() const {
    EXPECT_TRUE(messages_.RunMessages.empty());
    // The streamed front() is evaluated only when the check fails, and then the list has an
    // element.
    EXPECT_TRUE(messages_.StandardErrors.empty()) << messages_.StandardErrors.front();
  }

  // Its constructor clears the registry tree before SetUp runs, and its destructor clears it again
  // after the test.
  test::OracleKeys keys_;
  test::TempFolder app_;
  test::TempFolder client_;
  std::string home_;
  std::string admin_;
  RunSettings state_;
  Recorded messages_;
};

TEST_F(TnsNamesTest, ClientMissingWarnsAndCreatesNoKeys) {
  Check();
  ASSERT_EQ(messages_.RunMessages.size(), 1u);
  EXPECT_EQ(messages_.RunMessages[0], Warning());
  EXPECT_TRUE(messages_.StandardErrors.empty());
  // Looking for the client must not create the key it looks for, as an open-or-create call would.
  EXPECT_FALSE(test::LocalMachineKeyExists(test::kOracleKey));
  EXPECT_FALSE(FileExists(TnsFile()));
}

// A program without a database alias has no use for the client: without
// one there is no box, and even a broken client is not looked at. An alias
// named only in Main.ini is still an alias.
TEST_F(TnsNamesTest, NoAliasSkipsTheStep) {
  struct Case {
    const char* what;
    const char* mainIni;  // nullptr: no Main.ini
    bool warned;          // the missing-client box
  };
  const Case cases[] = {
      {"no alias anywhere", nullptr, false},
      {"Main.ini without the key", "[MAIN]\r\nOTHER=HR\r\n", false},
      {"Main.ini with an empty alias", "[MAIN]\r\nDATABASE=\r\n", false},
      {"alias named only in Main.ini", "[MAIN]\r\nDATABASE=HR\r\n", true},
  };
  // With the settings' alias gone, Main.ini is the only place left that can name one. No client is
  // registered, so the box appears exactly when the step goes as far as looking for it.
  state_.DbAlias.clear();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Removes the previous case's file; the result is ignored because there may be none.
    DeleteFileAt(state_.AppDir + "Main.ini");
    if (c.mainIni) WriteMainIni(c.mainIni);
    test::CapturedLog log;
    Recorded messages;
    CheckTnsNames(state_, messages);
    EXPECT_EQ(messages.RunMessages,
              c.warned ? std::vector<std::wstring>{Warning()} : std::vector<std::wstring>{});
    EXPECT_TRUE(messages.StandardErrors.empty());
    const auto lines = log.Messages("alias");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], c.warned ? "no Oracle client home in the registry"
                                 : "no database alias ([DB] DEFNAME and Main.ini's DATABASE are empty): "
                                   "the Oracle step is skipped");
  }
}

TEST_F(TnsNamesTest, IncompleteClientWarns) {
  struct Case {
    const char* what;
    std::function<bool(test::OracleKeys&)> setUp;
    const char* mustNotExist;  // a key the step would have created
  };
  const std::string bare = client_.Path();  // exists, without network\ADMIN
  // Each case breaks one link of the chain from LAST_HOME to the ID key, its PATH and the
  // configuration folder. Without LAST_HOME the number is empty, so the key looked for is plain
  // "ID".
  const Case cases[] = {
      {"homes key without values", [](auto& k) { return k.MakeKey(""); }, "ID"},
      {"home key missing", [](auto& k) { return k.SetText("", "LAST_HOME", "0"); }, "ID0"},
      {"home key without PATH", [](auto& k) { return k.SetText("", "LAST_HOME", "0") && k.MakeKey("ID0"); },
       ""},
      {"empty PATH", [](auto& k) { return k.Install(""); }, ""},
      {"PATH of another type",
       [](auto& k) { return k.SetText("", "LAST_HOME", "0") && k.SetNumber("ID0", "PATH", 7); }, ""},
      {"PATH of a missing folder", [&](auto& k) { return k.Install(bare + "\\gone"); }, ""},
      {"configuration folder missing", [&](auto& k) { return k.Install(bare); }, ""},
      {"LAST_HOME names a home that is not there",
       [&](auto& k) { return k.SetText("", "LAST_HOME", "1") && k.SetText("ID0", "PATH", home_); }, "ID1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::OracleKeys keys;
    ASSERT_TRUE(c.setUp(keys));
    Recorded messages;
    CheckTnsNames(state_, messages);
    ASSERT_EQ(messages.RunMessages.size(), 1u);
    EXPECT_EQ(messages.RunMessages[0], Warning());
    EXPECT_TRUE(messages.StandardErrors.empty());
    // An empty name means the case has no absent key to look for.
    if (*c.mustNotExist) {
      EXPECT_FALSE(test::LocalMachineKeyExists(std::string(test::kHomesKey) + "\\" + c.mustNotExist));
    }
    // This path lies in the complete home. In the last case ID0 points there while LAST_HOME says
    // 1, so a fallback to home 0 would show up here.
    EXPECT_FALSE(FileExists(TnsFile()));
  }
}

TEST_F(TnsNamesTest, HomeNumberFromLastHome) {
  struct Case {
    const char* what;
    std::function<bool(test::OracleKeys&)> setUp;
  };
  const std::string other = client_.Path() + "\\other";
  // In the second case the later Install overwrites LAST_HOME, so 3 is chosen; home 0 points to a
  // folder that was never created and would bring the warning. In the third, LAST_HOME is a number
  // value of 3, yet only ID0 exists, so the step succeeds only by falling back to 0.
  const Case cases[] = {
      {"home 0", [&](auto& k) { return k.Install(home_); }},
      {"home 3 beside a home 0 without configuration",
       [&](auto& k) { return k.Install(other, "0") && k.Install(home_, "3"); }},
      {"LAST_HOME of another type counts as home 0",
       [&](auto& k) { return k.SetNumber("", "LAST_HOME", 3) && k.SetText("ID0", "PATH", home_); }},
      {"missing LAST_HOME names the key ID",
       [&](auto& k) { return k.MakeKey("") && k.SetText("ID", "PATH", home_); }},
      {"PATH with a final backslash", [&](auto& k) { return k.Install(home_ + "\\"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::OracleKeys keys;
    ASSERT_TRUE(c.setUp(keys));
    // Starting without the file means that a full match with the entry proves this case wrote it,
    // and into the right home.
    DeleteFileAt(TnsFile());
    Recorded messages;
    CheckTnsNames(state_, messages);
    EXPECT_TRUE(messages.RunMessages.empty());
    EXPECT_TRUE(messages.StandardErrors.empty());
    EXPECT_EQ(ReadTns(), Entry("SALES"));
  }
}

TEST_F(TnsNamesTest, ExistingEntryIsRecognised) {
  struct Case {
    const char* what;
    std::string firstLine;
    bool appended;
  };
  // A name counts only from the first column, in any letter case, alone, with a domain suffix or
  // within a comma list. SALES2 shows that a mere prefix is not a match.
  const Case cases[] = {
      {"same name", "SALES =", false},
      {"other letter case", "sales =", false},
      {"domain suffix", "SALES.WORLD =", false},
      {"name list", "SALES, SALES.WORLD =", false},
      {"longer name only", "SALES2 =", true},
      {"indented line", "  SALES =", true},
      {"comment", "# SALES =", true},
  };
  Install();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string before = "# names\r\n" + c.firstLine + "\r\n  (DESCRIPTION =\r\n  )\r\n";
    WriteTns(before);
    Recorded messages;
    CheckTnsNames(state_, messages);
    EXPECT_TRUE(messages.RunMessages.empty());
    EXPECT_TRUE(messages.StandardErrors.empty());
    // The text before ends with a line end, so the entry follows it directly with no extra blank
    // line.
    EXPECT_EQ(ReadTns(), c.appended ? before + Entry("SALES") : before);
  }
}

TEST_F(TnsNamesTest, AliasFromMainIni) {
  struct Case {
    const char* what;
    const char* mainIni;  // nullptr: no Main.ini
    const char* alias;    // "": nothing appended
  };
  // A DATABASE key in [MAIN] overrides the settings' alias even when it is empty, and then nothing
  // is appended. Only a missing key or file falls back to SALES; the same key under [DB] does not
  // count.
  const Case cases[] = {
      {"no Main.ini", nullptr, "SALES"},
      {"Main.ini without the key", "[MAIN]\r\nOTHER=HR\r\n[DB]\r\nDATABASE=HR\r\n", "SALES"},
      {"alias named in Main.ini", "[MAIN]\r\nDATABASE=HR\r\n", "HR"},
      {"names in other letter case", "[main]\r\ndatabase=hr\r\n", "hr"},
      {"empty alias", "[MAIN]\r\nDATABASE=\r\n", ""},
  };
  Install();
  const std::string before = "X =\r\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DeleteFileAt(state_.AppDir + "Main.ini");
    if (c.mainIni) WriteMainIni(c.mainIni);
    WriteTns(before);
    Recorded messages;
    CheckTnsNames(state_, messages);
    EXPECT_TRUE(messages.RunMessages.empty());
    EXPECT_TRUE(messages.StandardErrors.empty());
    // The alias is written as Main.ini spells it, so "hr" stays in small letters.
    EXPECT_EQ(ReadTns(), *c.alias ? before + Entry(c.alias) : before);
  }
}

TEST_F(TnsNamesTest, IncompleteDatabaseSettingsAppendNothing) {
  Install();
  const std::string before = "X =\n";  // LF only: a rewrite would show
  for (std::string RunSettings::*field :
       {&RunSettings::DbHost, &RunSettings::DbPort, &RunSettings::DbSID, &RunSettings::DbAlias}) {
    // One field is emptied at a time and restored at the end of the round, so each round shows
    // that this field alone is enough to stop the append.
    const std::string kept = state_.*field;
    state_.*field = "";
    WriteTns(before);
    Recorded messages;
    CheckTnsNames(state_, messages);
    EXPECT_TRUE(messages.RunMessages.empty());
    EXPECT_TRUE(messages.StandardErrors.empty());
    EXPECT_EQ(ReadTns(), before);
    state_.*field = kept;
  }
}

TEST_F(TnsNamesTest, PortDefaultsTo1521FromTheSettings) {
  Install();
  ASSERT_TRUE(WriteWholeFile(
      state_.AppDir + "Upd.ini",
      "[PROGRAM]\r\nMAINPROGRAM=Main.exe\r\n[DB]\r\nDEFNAME=SALES\r\nIP=db.local\r\nSID=ORCL\r\n"));
  // Loaded from the ini file instead of taken from the fixture, whose port is already set and
  // would hide the default.
  RunSettings state;
  CancelRequest cancel;
  LoadRunSettings(state, cancel, state_.AppDir + "Upd.exe", {});
  CheckTnsNames(state, messages_);
  ExpectNoMessages();
  const auto lines = SplitLines(ReadTns());
  // Guards the index below: without it a shorter file would be read past its end.
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[3], "    (ADDRESS_LIST = (ADDRESS = (PROTOCOL = TCP)(HOST = db.local)(PORT = 1521)))");
}

TEST_F(TnsNamesTest, LinesAreWrittenBackWithCrLfOnly) {
  Install();
  // LF-only, lone CR, Korean bytes and a last line without an end.
  WriteTns("# first\nSALES2 =\n  (x)\r\r\xc7\xc1\xb7\xce \xb1\xbc\r\nlast");
  Check();
  ExpectNoMessages();
  // Each lone CR ends a line, so the two after "(x)" leave one empty line between them. The
  // unfinished "last" gets its line end before the entry, which would otherwise continue that
  // line, and the Korean bytes pass through unchanged.
  EXPECT_EQ(ReadTns(),
            "# first\r\nSALES2 =\r\n  (x)\r\n\r\n\xc7\xc1\xb7\xce \xb1\xbc\r\nlast\r\n" + Entry("SALES"));
  EXPECT_EQ(EntriesIn(admin_), std::vector<std::string>{"TNSNames.ora"}) << "no temporary file is left";
}

TEST_F(TnsNamesTest, Utf8MarkIsKeptAndHidesNoAlias) {
  Install();
  const std::string mark = "\xEF\xBB\xBF";
  // The alias on line 1, right after the mark: found, nothing appended.
  WriteTns(mark + "SALES =\r\n  (DESCRIPTION =)\r\n");
  Check();
  ExpectNoMessages();
  // If the mark were taken as part of the first name, SALES would not match and a second entry
  // would follow.
  EXPECT_EQ(ReadTns(), mark + "SALES =\r\n  (DESCRIPTION =)\r\n");

  // Another alias is appended after the text, the mark still first.
  state_.DbAlias = "STOCK";
  Check();
  ExpectNoMessages();
  // The mark appears once, at the start, and is not repeated before the appended entry.
  EXPECT_EQ(ReadTns(), mark + "SALES =\r\n  (DESCRIPTION =)\r\n" + Entry("STOCK"));
  EXPECT_EQ(EntriesIn(admin_), std::vector<std::string>{"TNSNames.ora"});
}

TEST_F(TnsNamesTest, Utf16FileIsNeverRewritten) {
  Install();
  // "SALES =" and a Korean letter in UTF-16 LE with its mark.
  const std::string withSales("\xFF\xFES\0A\0L\0E\0S\0 \0=\0\r\0\n\0\x5C\xD5\r\0\n\0", 26);
  // The length is given because the text holds zero bytes, which would end it early: 2 bytes for
  // the mark and 2 for each of 12 units make 26.
  WriteTns(withSales);
  Check();
  ExpectNoMessages();
  EXPECT_EQ(ReadTns(), withSales) << "the alias is found, nothing to write";

  // An alias that is not in the file calls for an append. The step refuses with one error, since
  // single-byte lines after UTF-16 text would make the file unreadable.
  state_.DbAlias = "STOCK";
  Check();
  EXPECT_TRUE(messages_.RunMessages.empty());
  ASSERT_EQ(messages_.StandardErrors.size(), 1u);
  EXPECT_EQ(messages_.StandardErrors[0],
            "Cannot write file \"" + TnsFile() + "\": UTF-16 text is left unchanged");
  EXPECT_EQ(ReadTns(), withSales);
  EXPECT_EQ(EntriesIn(admin_), std::vector<std::string>{"TNSNames.ora"});
}

TEST_F(TnsNamesTest, FileLeftUnderTheBackupNameIsPutBackFirst) {
  Install();
  // An earlier rewrite was cut short after the file moved to its backup name.
  ASSERT_TRUE(WriteWholeFile(TnsFile() + ".vxbak", "SALES =\r\n"));
  // The backup has to be restored before the file is looked for; otherwise the step would create a
  // new file holding only its own entry.
  Check();
  ExpectNoMessages();
  EXPECT_EQ(ReadTns(), "SALES =\r\n") << "found again, so no second entry";
  EXPECT_EQ(EntriesIn(admin_), std::vector<std::string>{"TNSNames.ora"});
}

TEST_F(TnsNamesTest, MissingFileIsCreatedWithTheEntry) {
  Install();
  Check();
  ExpectNoMessages();
  EXPECT_EQ(ReadTns(), Entry("SALES"));
  // The new text leaves no temporary or backup file behind, even with no earlier file to replace.
  EXPECT_EQ(EntriesIn(admin_), std::vector<std::string>{"TNSNames.ora"});
}

TEST_F(TnsNamesTest, MissingFileStaysMissingWithNothingToAppend) {
  Install();
  // Without a SID there is no entry to write, and the step must not leave an empty file instead.
  state_.DbSID = "";
  Check();
  ExpectNoMessages();
  EXPECT_FALSE(FileExists(TnsFile()));
}

TEST_F(TnsNamesTest, ReadOnlyFileWithNothingToAppendIsUntouched) {
  Install();
  // The LF line ends would turn into CR LF in a rewrite, so the byte comparison also shows that
  // none took place.
  const std::string before = "SALES =\n  (DESCRIPTION =\n";
  WriteTns(before);
  SetReadOnly(TnsFile(), true);
  Check();
  ExpectNoMessages();
  EXPECT_EQ(ReadTns(), before);
  // The attribute is checked too, because a file swapped for a new copy could lose it while its
  // text stayed the same.
  EXPECT_TRUE(::GetFileAttributesA(TnsFile().c_str()) & FILE_ATTRIBUTE_READONLY);
}

TEST_F(TnsNamesTest, ReadOnlyFileWithSomethingToAppendReportsAndReturns) {
  Install();
  const std::string before = "X =\r\n";
  WriteTns(before);
  SetReadOnly(TnsFile(), true);
  Check();  // returns: the update run would start next
  EXPECT_TRUE(messages_.RunMessages.empty());
  ASSERT_EQ(messages_.StandardErrors.size(), 1u);
  EXPECT_EQ(messages_.StandardErrors[0], "Cannot write file \"" + TnsFile() + "\"");
  EXPECT_EQ(ReadTns(), before);
  // The refused write must not leave its temporary copy in the client's folder.
  EXPECT_EQ(EntriesIn(admin_), std::vector<std::string>{"TNSNames.ora"});
}

TEST_F(TnsNamesTest, UnreadableFileReportsAndReturns) {
  Install();
  WriteTns("X =\r\n");
  // Another process holding the file without sharing makes it unreadable.
  HANDLE held = ::CreateFileA(TnsFile().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  // Without the handle the file would be readable and the test would check nothing.
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  Check();
  ::CloseHandle(held);
  EXPECT_TRUE(messages_.RunMessages.empty());
  ASSERT_EQ(messages_.StandardErrors.size(), 1u);
  EXPECT_EQ(messages_.StandardErrors[0], "Cannot open file \"" + TnsFile() + "\"");
  // Readable again only because the handle is closed by now; the failed read led to no write.
  EXPECT_EQ(ReadTns(), "X =\r\n");
}

}  // namespace
}  // namespace vx
