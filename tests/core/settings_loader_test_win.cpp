/*
 * Feeds LoadRunSettings real settings files, argument lists and executable paths in temporary
 * folders, then checks the RunSettings and CancelRequest it fills. A test writes Upd.ini first,
 * loads next and compares last; Upd.exe is never written, as its path alone tells the loader where
 * to look. Most tables build a new folder, state and cancel request for each case, while the
 * fixture tests keep these as members that live through every Run of one test. Two results recur:
 * the file names to check, taken from the command line or from [LIST], and whether the run was
 * cancelled.
 */
#include "core/settings_loader.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "core/texts.h"
#include "support/temp_folder.h"
#include "sys/files.h"

namespace vx {
namespace {

using Names = std::vector<std::string>;

// A settings file with every key, and a LIST section the cases replace.
std::string SettingsWithList(const std::string& list) {
  // [LIST] comes last, so the caller's text runs to the end of the file and must bring its own
  // line ends. The URL has no closing slash on purpose: the expected base URLs below show the
  // loader adding it.
  return "[PROGRAM]\r\n"
         "PROGRAMNAME=Sales Desk\r\n"
         "MAINPROGRAM=Main.exe\r\n"
         "PARAM=-x /y\r\n"
         "[SERVER]\r\n"
         "URL=http://127.0.0.1/app\r\n"
         "[DB]\r\n"
         "DEFNAME=SALES\r\n"
         "[LIST]\r\n" +
         list;
}

// The updater placed as Upd.exe in a temporary folder, with Upd.ini beside it.
class FormCreateTest : public ::testing::Test {
 protected:
  // The closing backslash lets names be joined directly, and it is also the form in which the
  // loader reports AppDir.
  std::string Dir() const { return folder_.Path() + "\\"; }
  std::string Exe() const { return Dir() + "Upd.exe"; }
  // A failed ASSERT inside this helper leaves only the helper. The test is marked as failed but
  // its body goes on, so later mismatches may just follow from a file that was not written.
  void WriteSettings(const std::string& text, const std::string& name = "Upd.ini") {
    ASSERT_TRUE(WriteWholeFile(Dir() + name, text));
  }
  // An empty exe stands for the usual Upd.exe. The state and the cancel request are not reset
  // here, so a second Run in one test loads over the results of the first.
  void Run(const Names& arguments, const std::string& exe = "") {
    LoadRunSettings(state_, cancel_, exe.empty() ? Exe() : exe, arguments);
  }

  test::TempFolder folder_;
  RunSettings state_;
  CancelRequest cancel_;
};

// One run of the loader: what goes in (settings text and arguments), then what must come out.
// FileNames is compared as a whole, so order and letter case count.
struct ListCase {
  const char* what;
  std::optional<std::string> settings;  // nullopt: no settings file
  Names arguments;
  Names fileNames;
  std::string mainProgram;
  std::string mainParams;
  std::string baseUrl;
  // Expected cancel.Requested(). It is true in the two cases where neither the arguments nor the
  // settings name a main program.
  bool aborted;
};

TEST(FormCreateCases, TargetsProgramAndParameters) {
  // The first argument replaces both MAINPROGRAM and the whole list; the rest become quoted
  // parameters, each followed by a blank, so a and b give "a" "b" with a blank at the end. Without
  // arguments the list is used, and Upd.exe and Upd.ini are appended if not listed. In the
  // double-byte case 81 41 and 81 61 count as one name, because the trail bytes 41 and 61 are the
  // letters A and a to a byte-wise comparison; the second name is dropped as a repeat.
  const ListCase cases[] = {
      {"command line wins over the settings",
       SettingsWithList("A.DLL=1\r\nB.exe=\r\n"),
       {"main2.exe", "a", "b"},
       {"main2.exe"},
       "main2.exe",
       "\"a\" \"b\" ",
       "http://127.0.0.1/app/",
       false},
      {"one argument gives no parameters",
       SettingsWithList("A.DLL\r\n"),
       {"Main.exe"},
       {"Main.exe"},
       "Main.exe",
       "",
       "http://127.0.0.1/app/",
       false},
      {"arguments with blanks are quoted",
       SettingsWithList(""),
       {"My Main.exe", "x y", "-z"},
       {"My Main.exe"},
       "My Main.exe",
       "\"x y\" \"-z\" ",
       "http://127.0.0.1/app/",
       false},
      {"arguments end at the first empty one",
       SettingsWithList(""),
       {"Main.exe", "a", "", "b"},
       {"Main.exe"},
       "Main.exe",
       "\"a\" ",
       "http://127.0.0.1/app/",
       false},
      {"settings list gets the own names appended",
       SettingsWithList("A.DLL=1\r\nB.exe=\r\n"),
       {},
       {"A.DLL", "B.exe", "Upd.exe", "Upd.ini"},
       "Main.exe",
       "-x /y",
       "http://127.0.0.1/app/",
       false},
      {"own names listed in other letter case stay in place",
       SettingsWithList("upd.EXE=\r\nA.DLL=\r\nUPD.INI=\r\n"),
       {},
       {"upd.EXE", "A.DLL", "UPD.INI"},
       "Main.exe",
       "-x /y",
       "http://127.0.0.1/app/",
       false},
      {"only the own settings file missing from the list",
       SettingsWithList("UPD.exe=\r\nA.DLL=\r\n"),
       {},
       {"UPD.exe", "A.DLL", "Upd.ini"},
       "Main.exe",
       "-x /y",
       "http://127.0.0.1/app/",
       false},
      {"repeated names keep the first",
       SettingsWithList("A.DLL=\r\nb.exe=\r\na.dll=\r\nB.EXE=\r\nupd.exe=\r\nUpd.EXE=\r\nA.DLL=\r\n"),
       {},
       {"A.DLL", "b.exe", "upd.exe", "Upd.ini"},
       "Main.exe",
       "-x /y",
       "http://127.0.0.1/app/",
       false},
      {"double-byte names compare by the byte-wise rule, trail bytes included",
       SettingsWithList("\x81\x41.DLL=\r\n\x81\x61.dll=\r\n\xc7\xc1.dll=\r\n"),
       {},
       {"\x81\x41.DLL", "\xc7\xc1.dll", "Upd.exe", "Upd.ini"},
       "Main.exe",
       "-x /y",
       "http://127.0.0.1/app/",
       false},
      {"missing settings file without arguments",
       std::nullopt,
       {},
       {"Upd.exe", "Upd.ini"},
       "",
       "",
       "/",
       true},
      {"missing settings file with an argument",
       std::nullopt,
       {"Main.exe", "a"},
       {"Main.exe"},
       "Main.exe",
       "\"a\" ",
       "/",
       false},
      {"settings without a main program",
       std::string("[SERVER]\r\nURL=http://h/\r\n[LIST]\r\nA.DLL=\r\n"),
       {},
       {"A.DLL", "Upd.exe", "Upd.ini"},
       "",
       "",
       "http://h/",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new folder for each case: Update and Backup left by an earlier case would satisfy the
    // folder checks of the next one.
    test::TempFolder folder;
    if (c.settings) {
      ASSERT_TRUE(WriteWholeFile(folder.Path() + "\\Upd.ini", *c.settings));
    }
    RunSettings state;
    CancelRequest cancel;
    LoadRunSettings(state, cancel, folder.Path() + "\\Upd.exe", c.arguments);
    EXPECT_EQ(state.FileNames, c.fileNames);
    EXPECT_EQ(state.MainProgram, c.mainProgram);
    EXPECT_EQ(state.MainParams, c.mainParams);
    EXPECT_EQ(state.BaseURL, c.baseUrl);
    EXPECT_EQ(cancel.Requested(), c.aborted);
    // Both folders are expected in the cancelled cases too, so a missing main program does not
    // keep them from being made.
    EXPECT_TRUE(FolderExists(folder.Path() + "\\Update"));
    EXPECT_TRUE(FolderExists(folder.Path() + "\\Backup"));
  }
}

TEST(FormCreateRefusals, NamesOutsideTheFolderKeepTheirPlaceAndTheRunGoesOn) {
  const struct {
    const char* what;
    std::string settings;
    Names arguments;
    Names fileNames;
    // Positions in fileNames, counted from 0. Refused names stay in the list so that these
    // positions hold: in the first case 1 to 4 are refused, while sub\ok.dll at 5, inside a
    // subfolder, is accepted.
    std::vector<std::size_t> refused;
    // Kept apart from the positions because a main program from the settings need not be in the
    // list: the second case refuses it with no position at all. On the command line it is also the
    // single file name, so position 0 and this flag are both set.
    bool mainRefused;
  } cases[] = {
      {"list names refused where they stand",
       SettingsWithList(
           "A.dll=\r\n..\\outside.dll=\r\nreports/Monthly.dll=\r\nNUL=\r\naux.txt=\r\nsub\\ok.dll=\r\n"),
       {},
       {"A.dll", "..\\outside.dll", "reports/Monthly.dll", "NUL", "aux.txt", "sub\\ok.dll", "Upd.exe",
        "Upd.ini"},
       {1, 2, 3, 4},
       false},
      {"a refused main program from the settings; the list is still checked",
       "[PROGRAM]\r\nMAINPROGRAM=..\\Other\\Main.exe\r\n[LIST]\r\nA.dll=\r\n",
       {},
       {"A.dll", "Upd.exe", "Upd.ini"},
       {},
       true},
      {"a refused main program on the command line",
       SettingsWithList("A.dll=\r\n"),
       {"C:\\Windows\\notepad.exe", "x"},
       {"C:\\Windows\\notepad.exe"},
       {0},
       true},
      {"a device as the command-line program", SettingsWithList(""), {"con"}, {"con"}, {0}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempFolder folder;
    ASSERT_TRUE(WriteWholeFile(folder.Path() + "\\Upd.ini", c.settings));
    RunSettings state;
    CancelRequest cancel;
    LoadRunSettings(state, cancel, folder.Path() + "\\Upd.exe", c.arguments);
    EXPECT_EQ(state.FileNames, c.fileNames);
    EXPECT_EQ(state.RefusedNames, c.refused);
    EXPECT_EQ(state.MainProgramRefused, c.mainRefused);
    EXPECT_FALSE(cancel.Requested()) << "a refused name never stops the run";
  }
}

// No settings file is written: these three values come from the executable path alone.
TEST_F(FormCreateTest, PathsAndOwnName) {
  Run({});
  EXPECT_EQ(state_.ExePath, Exe());
  EXPECT_EQ(state_.OwnName, "Upd.exe");
  EXPECT_EQ(state_.AppDir, Dir());
}

// MAINPROGRAM is the one key given, so each value below is what a missing key yields. The base URL
// is "/" because the closing slash is added even to an empty URL.
TEST_F(FormCreateTest, DefaultsWhenKeysAreMissing) {
  WriteSettings("[PROGRAM]\r\nMAINPROGRAM=Main.exe\r\n");
  Run({});
  EXPECT_EQ(state_.Caption, texts::kApplicationTitle);
  EXPECT_EQ(state_.BaseURL, "/");
  EXPECT_TRUE(state_.RebootWhenSelfUpdate);
  EXPECT_EQ(state_.TextFileExt, ".txt.ini");
  EXPECT_EQ(state_.DbAlias, "");
  EXPECT_EQ(state_.DbHost, "");
  EXPECT_EQ(state_.DbPort, "1521");
  EXPECT_EQ(state_.DbSID, "");
  EXPECT_EQ(state_.MainParams, "");
}

TEST_F(FormCreateTest, EveryKeyIsRead) {
  // Section and key names in other letter case: the system matches them
  // without regard to case.
  WriteSettings(
      "[program]\r\nprogramname=\xc7\xc1\xb7\xce\xb1\xd7\xb7\xa5\r\nMainProgram=\xb1\xbc.exe\r\nParam=/a\r\n"
      "[Server]\r\nurl=http://10.0.0.1:8080/dist/\r\nRebootWhenSelfUpdate=0\r\nTexeFileExt=.txt.ini.sql\r\n"
      "[db]\r\nDefName=SALES\r\nip=10.0.0.2\r\nport=1600\r\nsid=ORCL\r\n");
  Run({});
  // The same bytes as in the file: text in the system code page passes through without conversion.
  EXPECT_EQ(state_.Caption, "\xc7\xc1\xb7\xce\xb1\xd7\xb7\xa5");
  EXPECT_EQ(state_.MainProgram, "\xb1\xbc.exe");
  EXPECT_EQ(state_.MainParams, "/a");
  EXPECT_EQ(state_.BaseURL, "http://10.0.0.1:8080/dist/");
  EXPECT_FALSE(state_.RebootWhenSelfUpdate);
  // The key behind this field is TEXEFILEEXT, spelled unlike the field; settings files must use
  // the key's spelling.
  EXPECT_EQ(state_.TextFileExt, ".txt.ini.sql");
  EXPECT_EQ(state_.DbAlias, "SALES");
  EXPECT_EQ(state_.DbHost, "10.0.0.2");
  EXPECT_EQ(state_.DbPort, "1600");
  EXPECT_EQ(state_.DbSID, "ORCL");
  EXPECT_FALSE(cancel_.Requested());
}

// A key that is present but empty is not a missing key: PORT= gives an empty port where a missing
// PORT gives 1521. The URL is the exception in looks only, as its slash is added afterwards.
TEST_F(FormCreateTest, PresentButEmptyValuesStayEmpty) {
  WriteSettings(
      "[PROGRAM]\r\nPROGRAMNAME=\r\nMAINPROGRAM=Main.exe\r\n[SERVER]\r\nURL=\r\nTEXEFILEEXT=\r\n"
      "[DB]\r\nPort=\r\n");
  Run({});
  EXPECT_EQ(state_.Caption, "");
  EXPECT_EQ(state_.BaseURL, "/");
  EXPECT_EQ(state_.TextFileExt, "");
  EXPECT_EQ(state_.DbPort, "");
}

// The slash is added only where the URL does not already end in one. These files name no main
// program, which shows that the URL is read in such a run too.
TEST(FormCreateCases, ServerUrlEndsInSlash) {
  const std::pair<std::string, std::string> cases[] = {
      {"URL=http://127.0.0.1:8080/app\r\n", "http://127.0.0.1:8080/app/"},
      {"URL=http://127.0.0.1:8080/app/\r\n", "http://127.0.0.1:8080/app/"},
      {"URL=http://h\r\n", "http://h/"},
      {"URL=\r\n", "/"},
      {"", "/"},
  };
  for (const auto& [line, expected] : cases) {
    test::TempFolder folder;
    ASSERT_TRUE(WriteWholeFile(folder.Path() + "\\Upd.ini", "[SERVER]\r\n" + line));
    RunSettings state;
    CancelRequest cancel;
    LoadRunSettings(state, cancel, folder.Path() + "\\Upd.exe", {});
    EXPECT_EQ(state.BaseURL, expected) << line;
  }
}

TEST(FormCreateCases, RebootFlagIsTrueOnlyForOne) {
  // The value 2 turns the flag off, so this is no test for nonzero. A missing key and 1x both
  // leave it on.
  const std::pair<std::string, bool> cases[] = {
      {"", true},
      {"REBOOTWHENSELFUPDATE=1\r\n", true},
      {"REBOOTWHENSELFUPDATE=0\r\n", false},
      {"REBOOTWHENSELFUPDATE=2\r\n", false},
      {"REBOOTWHENSELFUPDATE=1x\r\n", true},
  };
  for (const auto& [line, expected] : cases) {
    test::TempFolder folder;
    ASSERT_TRUE(WriteWholeFile(folder.Path() + "\\Upd.ini", "[SERVER]\r\n" + line));
    RunSettings state;
    CancelRequest cancel;
    LoadRunSettings(state, cancel, folder.Path() + "\\Upd.exe", {});
    EXPECT_EQ(state.RebootWhenSelfUpdate, expected) << line;
  }
}

// Only "work", in any case, holds the window back; anything else, a typo
// included, keeps the window of every start.
TEST(FormCreateCases, WindowIsHeldBackOnlyForWork) {
  // Blanks around the value are ignored, and the whole word must match: worker begins with work
  // but still gives Always.
  const std::pair<std::string, WindowPolicy> cases[] = {
      {"", WindowPolicy::Always},
      {"WINDOW=always\r\n", WindowPolicy::Always},
      {"WINDOW=work\r\n", WindowPolicy::WhenThereIsWork},
      {"WINDOW= Work \r\n", WindowPolicy::WhenThereIsWork},
      {"WINDOW=WORK\r\n", WindowPolicy::WhenThereIsWork},
      {"WINDOW=\r\n", WindowPolicy::Always},
      {"WINDOW=worker\r\n", WindowPolicy::Always},
      {"WINDOW=never\r\n", WindowPolicy::Always},
  };
  for (const auto& [line, expected] : cases) {
    test::TempFolder folder;
    ASSERT_TRUE(WriteWholeFile(folder.Path() + "\\Upd.ini", "[PROGRAM]\r\nMAINPROGRAM=Main.exe\r\n" + line));
    RunSettings state;
    CancelRequest cancel;
    LoadRunSettings(state, cancel, folder.Path() + "\\Upd.exe", {});
    EXPECT_EQ(state.Window, expected) << line;
  }
}

TEST_F(FormCreateTest, LongValuesAreCutTo2047Bytes) {
  WriteSettings("[PROGRAM]\r\nMAINPROGRAM=" + std::string(3000, 'm') +
                "\r\n[SERVER]\r\nURL=" + std::string(3000, 'u') + "\r\n");
  Run({});
  EXPECT_EQ(state_.MainProgram, std::string(2047, 'm'));
  // The slash is added after the cut, so the base URL is 2,048 bytes long, one more than the
  // longest value read.
  EXPECT_EQ(state_.BaseURL, std::string(2047, 'u') + "/");
}

// Zero padding gives every index a name of the same 19 bytes, 4 for "file" and 15 digits, so 7
// becomes file000000000000007. The size sums in the next test rest on this equal length.
std::string ListedName(std::size_t i) {
  char name[32];
  snprintf(name, sizeof name, "file%015d", static_cast<int>(i));
  return name;
}

TEST_F(FormCreateTest, KeyNamesBeyondTheListBufferAreCutOff) {
  // 1,000 names of 19 bytes and a NUL each need 20,000 bytes: more than the
  // 16,384-byte buffer. The list ends early, in file order, and the system
  // cuts the last name that does not fit, as it always has.
  std::string list;
  for (std::size_t i = 0; i < 1000; ++i) list += ListedName(i) + "=\r\n";
  WriteSettings(SettingsWithList(list));
  Run({});
  const auto& names = state_.FileNames;
  // The lower bound also guards the code below, which steps back two from the end and subtracts
  // from the size. At 20 bytes a name, 16,384 bytes hold 819 whole names.
  ASSERT_GT(names.size(), 800u);
  ASSERT_LT(names.size(), 1000u);
  // The own names are appended after the list has been cut, so an overlong list cannot push them
  // out.
  EXPECT_EQ(Names(names.end() - 2, names.end()), (Names{"Upd.exe", "Upd.ini"}));
  const std::size_t listed = names.size() - 2;
  // Stops before the last listed name, which may be cut short and is compared by its beginning
  // further down.
  for (std::size_t i = 0; i + 1 < listed; ++i) {
    if (names[i] != ListedName(i)) {
      ADD_FAILURE() << "name " << i << " is " << names[i];
      // One lost name would shift all that follow, so the first mismatch is reported and the rest
      // are skipped.
      break;
    }
  }
  // rfind from position 0 tests for a prefix: the last name may be whole or cut, but must begin as
  // the name due at that place does.
  EXPECT_EQ(ListedName(listed - 1).rfind(names[listed - 1], 0), 0u) << names[listed - 1];
  std::size_t used = 0;
  for (std::size_t i = 0; i < listed; ++i) used += names[i].size() + 1;
  // One byte less than the buffer, as the list itself ends in a further NUL. 819 whole names use
  // 16,380 bytes, which leaves at most two bytes and a NUL for a cut one.
  EXPECT_LE(used, 16383u);
}

// With no extension to replace, Upd leads to Upd.ini; the main program read below shows that this
// file was found. Both names are appended to the list as they stand.
TEST_F(FormCreateTest, OwnNameWithoutExtensionGetsIniAppended) {
  WriteSettings("[PROGRAM]\r\nMAINPROGRAM=Main.exe\r\n[LIST]\r\nA.DLL=\r\n", "Upd.ini");
  Run({}, Dir() + "Upd");
  EXPECT_EQ(state_.MainProgram, "Main.exe");
  EXPECT_EQ(state_.FileNames, (Names{"A.DLL", "Upd", "Upd.ini"}));
}

// A file where a folder must be made: the folders cannot be written, so the
// run checks and stores nothing, yet every setting and the command line are
// read, and the main program they name is started.
TEST(FormCreateCases, FolderThatCannotBeWrittenStillReadsTheMainProgram) {
  // The lower-case update blocks the folder Update as well, since Windows matches file names
  // without regard to case.
  for (const char* blocker : {"Update", "Backup", "update"}) {
    SCOPED_TRACE(blocker);
    test::TempFolder folder;
    const std::string dir = folder.Path() + "\\";
    ASSERT_TRUE(WriteWholeFile(dir + blocker, "not a folder"));
    ASSERT_TRUE(WriteWholeFile(dir + "Upd.ini", SettingsWithList("A.DLL=\r\n")));
    RunSettings state;
    CancelRequest cancel;
    // The arguments name a main program, so the cancellation expected next can come only from the
    // blocked folder.
    LoadRunSettings(state, cancel, dir + "Upd.exe", {"Main.exe", "a"});
    EXPECT_TRUE(cancel.Requested()) << "nothing is checked";
    EXPECT_NE(state.UnwritableFolder.find("is a file"), std::string::npos) << state.UnwritableFolder;
    EXPECT_EQ(state.MainProgram, "Main.exe");
    EXPECT_EQ(state.MainParams, "\"a\" ");
    EXPECT_EQ(state.FileNames, Names{"Main.exe"});
    EXPECT_EQ(state.BaseURL, "http://127.0.0.1/app/");
    EXPECT_EQ(state.DbAlias, "SALES");
    EXPECT_EQ(state.Caption, "Sales Desk");
    EXPECT_EQ(state.AppDir, dir);
    EXPECT_EQ(state.OwnName, "Upd.exe");
    // With Backup as the blocker, nothing stands in the way of Update, yet it must not be left
    // behind either.
    EXPECT_FALSE(FolderExists(dir + "Update")) << "neither folder is made";
    EXPECT_FALSE(FolderExists(dir + "Backup")) << "neither folder is made";
  }
}

// Loading must not empty or remake an Update folder that is already there: the file staged in it
// has to survive.
TEST_F(FormCreateTest, ExistingFoldersAreKept) {
  ASSERT_TRUE(CreateFolders(Dir() + "Update"));
  ASSERT_TRUE(WriteWholeFile(Dir() + "Update\\staged.dll", "x"));
  WriteSettings(SettingsWithList(""));
  Run({});
  EXPECT_FALSE(cancel_.Requested());
  EXPECT_EQ(state_.UnwritableFolder, "");
  EXPECT_TRUE(FileExists(Dir() + "Update\\staged.dll"));
}

TEST_F(FormCreateTest, MissingParentFoldersAreMade) {
  // The executable's folder itself may be gone (a moved installation); the
  // folders are made with their parents.
  const std::string app = Dir() + "\xc7\xc1\xb7\xce\xb1\xd7\xb7\xa5\\deeper\\";
  // This folder has no settings file, so the argument is what names a main program and keeps the
  // run from being cancelled.
  Run({"Main.exe"}, app + "Upd.exe");
  EXPECT_FALSE(cancel_.Requested());
  EXPECT_EQ(state_.AppDir, app);
  EXPECT_TRUE(FolderExists(app + "Update"));
  EXPECT_TRUE(FolderExists(app + "Backup"));
}

}  // namespace
}  // namespace vx

namespace vx {
namespace {

// PUBLICKEY turns the signed manifest mode on; a value that is not a P-256
// key keeps it on with no key, so the run can never fall back to HEAD.
TEST_F(FormCreateTest, PublicKeyAndManifestNameSettings) {
  // As `openssl pkey -pubout -outform DER | base64 -w0` printed it.
  const std::string key =
      "MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAEs58yXEvKtMn0gqJ9Mj4Wyux28l5QRouIIXszG4qV49iF1Htom6bS8Y+"
      "aK9pkk1W8YK66OpUztjja"
      "CdWllzNM/w==";
  struct Case {
    const char* what;
    std::string server;  // extra [SERVER] lines
    bool mode;
    // Separate from mode because a malformed key gives mode without a key. Code that uses
    // PublicKey must therefore check it even when ManifestMode is set.
    bool keyParsed;
    std::string manifest;
  };
  const Case cases[] = {
      {"no key", "", false, false, "vxupdate.manifest"},
      {"a key", "PUBLICKEY=" + key + "\r\n", true, true, "vxupdate.manifest"},
      {"a malformed key", "PUBLICKEY=bm90IGEga2V5\r\n", true, false, "vxupdate.manifest"},
      {"another list name", "PUBLICKEY=" + key + "\r\nMANIFEST=sales.list\r\n", true, true, "sales.list"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteSettings("[PROGRAM]\r\nMAINPROGRAM=Main.exe\r\n[SERVER]\r\nURL=http://127.0.0.1/app\r\n" + c.server);
    // All cases load into the same state_. The malformed key comes right after a good one, so it
    // also proves that a new load drops the key parsed before.
    Run({});
    EXPECT_EQ(state_.ManifestMode, c.mode);
    EXPECT_EQ(state_.PublicKey.has_value(), c.keyParsed);
    EXPECT_EQ(state_.ManifestName, c.manifest);
  }
}

}  // namespace
}  // namespace vx
