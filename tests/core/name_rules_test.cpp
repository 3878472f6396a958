#include "core/name_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace vx {
namespace {

struct NameCase {
  std::string name;
  bool confined;
  const char* why;
};

// The rules that read the name's text alone, for an updater named VxUpdate.exe.
const OwnFiles kTextOnly{"", "VxUpdate.exe"};

TEST(NameRules, WhatStaysInsideTheApplicationFolder) {
  const NameCase cases[] = {
      // Kept: plain names, the folder-part form, blanks and dots inside,
      // double-byte names, and names that only resemble devices.
      {"Sales.exe", true, "plain"},
      {"reports\\Monthly.dll", true, "folder part with the Windows separator"},
      {"a\\b\\c.txt", true, "several folder parts"},
      {"My File.dat", true, "blank inside"},
      {" lead.dll", true, "a leading blank is a real name"},
      {".profile", true, "leading dot"},
      {"a..b.dll", true, "two dots inside a name"},
      {"NOEXT", true, "no extension"},
      {"\xc6\xc4\xc0\xcf.dat", true, "code page 949 name"},
      {"CONSOLE.exe", true, "starts like CON"},
      {"COM10", true, "COM with two digits"},
      {"LPT", true, "LPT without a digit"},
      {"xNUL.txt", true, "NUL inside a longer stem"},
      {"auxiliary\\aux1.dll", true, "device letters in longer parts"},
      {"$CONIN", true, "not CONIN$"},
      {"a.vxpart.dll", true, "the suffix not at the end"},
      {"COM\xa9\xf9", true, "COM with a code page 949 letter that is no digit"},
      {"COM\xa9", true, "COM with half a double-byte letter"},
      {"COM1\xa9\xf6", true, "COM with two digits, one a superscript"},
      {"vxupdate.sequence.bak", true, "the record's name inside a longer one"},
      {"Update\\vxupdate.sequence\\a.dll", true, "the record's name as a folder part"},
      {"Other.log", true, "a log of another name"},
      {"VxUpdate.log.2", true, "no older copy of the log is kept under .2"},
      {"VxUpdate.ini", true, "the settings file is listed on purpose"},
      {"PROGRA~1.DLL", true, "a short name no kept file could have"},
      {"A~1.SEQ", true, "a short name with another first letter than the record"},
      {"VXUPDATE~.SEQUENCE", true, "a long extension is no short name"},

      // Refused: empty and relative-walking names.
      {"", false, "empty"},
      {".", false, "the folder itself"},
      {"..", false, "the folder above"},
      {"..\\outside.dll", false, "walks out"},
      {"a\\..\\..\\b.dll", false, "walks out in the middle"},
      {"a\\.\\b.dll", false, "dot part"},
      {"...", false, "trimmed by Windows to nothing"},
      {"..\\", false, "trailing separator"},
      {"name.", false, "trailing dot, trimmed by Windows"},
      {"name ", false, "trailing blank, trimmed by Windows"},
      {"a \\b.dll", false, "folder part ending in a blank"},
      // Absolute, drive-relative, other separators, streams.
      {"\\Windows\\x.dll", false, "rooted"},
      {"\\\\server\\share\\x.dll", false, "UNC"},
      {"C:\\x.dll", false, "drive"},
      {"C:x.dll", false, "drive-relative"},
      {"a.dll:stream", false, "alternate data stream"},
      {"../outside.dll", false, "forward slash"},
      {"reports/Monthly.dll", false, "forward slash folder part"},
      {"a\\\\b.dll", false, "empty part"},
      {"x\\", false, "ends in the separator"},
      // Characters Windows forbids, and control characters.
      {"a<b", false, "<"},
      {"a>b", false, ">"},
      {"a\"b", false, "quote"},
      {"a|b", false, "|"},
      {"a?b", false, "?"},
      {"a*b", false, "*"},
      {"a\tb", false, "tab"},
      {"a\x1f", false, "unit separator"},
      {std::string("a\0b", 3), false, "NUL"},
      // Devices, in any case and with an extension.
      {"CON", false, "CON"},
      {"prn", false, "prn"},
      {"Aux", false, "Aux"},
      {"NUL", false, "NUL"},
      {"AUX.txt", false, "device with an extension"},
      {"nul.tar.gz", false, "device with two extensions"},
      {"NUL .txt", false, "blank before the extension"},
      {"COM1", false, "COM1"},
      {"com9.log", false, "com9.log"},
      {"COM0", false, "COM0"},
      {"LPT1", false, "LPT1"},
      {"lpt9.dll", false, "lpt9.dll"},
      {"CONIN$", false, "console input"},
      {"conout$", false, "console output"},
      {"COM\xa9\xf6", false, "COM with superscript one (code page 949)"},
      {"com\xa9\xf7", false, "COM with superscript two"},
      {"COM\xa9\xf8.txt", false, "COM with superscript three and an extension"},
      {"LPT\xa9\xf6", false, "LPT with superscript one"},
      {"lpt\xa9\xf7.dll", false, "LPT with superscript two and an extension"},
      {"LPT\xa9\xf8 .txt", false, "LPT with superscript three, a blank and an extension"},
      {"sub\\LPT\xa9\xf8", false, "superscript device as the last part"},
      {"sub\\con.dll", false, "device as the last part"},
      {"nul\\a.dll", false, "device as a folder part"},
      // The updater's own working files.
      {"a.dll.vxpart", false, "partial suffix"},
      {"A.VXPART", false, "partial suffix in capitals"},
      {"install.vxjournal", false, "journal suffix"},
      // ... and the files it keeps for itself, in any case and folder part.
      {"vxupdate.sequence", false, "the record of accepted lists"},
      {"VXUPDATE.SEQUENCE", false, "the record in capitals"},
      {"sub\\vxupdate.sequence", false, "the record behind a folder part: staged by its file-name part"},
      {"vxupdate.sequence.tmp", false, "the record's next value"},
      {"vxupdate.sequence.old", false, "the record's last value"},
      {"vxupdate.kept", false, "the last list accepted"},
      {"sub\\VXUPDATE.KEPT", false, "the kept list in capitals behind a folder part"},
      {"vxupdate.kept.tmp", false, "the kept list's next copy"},
      {"vxupdate.kept.old", false, "the kept list's last copy"},
      {"vxupdate.kept.validators", false, "the validators of the kept list's reply"},
      {"Vxupdate.Kept.Validators.tmp", false, "their next copy"},
      {"vxupdate.kept.validators.old", false, "their last copy"},
      {"vxupdate.desk", false, "how the last run ended, for the desk's report"},
      {"sub\\VXUPDATE.DESK", false, "the desk's record in capitals behind a folder part"},
      {"vxupdate.desk.tmp", false, "its next value"},
      {"vxupdate.desk.old", false, "its last value"},
      {"vxupdate.desk2", true, "a longer name that only starts like it"},
      {"vxupdate.proxy", false, "what proxy detection found today"},
      {"VxUpdate.Proxy.tmp", false, "its next value"},
      {"VxUpdate.log", false, "the run log"},
      {"vxupdate.LOG", false, "the run log in another case"},
      {"VxUpdate.log.1", false, "the run log's older copy"},
      {"TEMP.BAT", false, "the self-replacement script"},
      // Short (8.3) aliases the file systems give those files: Windows'
      // numbered and hashed forms, Wine's hashed form.
      {"VXUPDA~1.SEQ", false, "Windows alias of the record"},
      {"vxupda~2.seq", false, "Windows alias of the record, lower case"},
      {"VX3F1A~1.SEQ", false, "Windows hashed alias of the record"},
      {"VXUP~K2D.SEQ", false, "Wine alias of the record"},
      {"VXUPDA~1.TMP", false, "alias of the record's next value"},
      {"VXUPDA~1.OLD", false, "alias of the record's last value"},
      {"VXUPDA~1.KEP", false, "alias of the kept list"},
      {"VXUP~Q7Z.VAL", false, "Wine alias of the kept list's validators"},
      {"INSTAL~1.VXJ", false, "alias of the install journal"},
      {"RECEIV~1.VXP", false, "alias of the transfers' folder"},
      {"SALES~1.VXP", false, "alias of any partial file"},
      {"sub\\INST~ABC.VXJ", false, "alias behind a folder part"},
      {"VXUPDA~1.1", false, "alias of the run log's older copy"},
  };
  for (const NameCase& c : cases) {
    EXPECT_EQ(IsConfinedName(c.name, kTextOnly), c.confined) << c.why << ": \"" << c.name << "\"";
    EXPECT_EQ(WhyNameIsRefused(c.name, kTextOnly).empty(), c.confined) << c.why << ": \"" << c.name << "\"";
  }
}

// The run log and its aliases follow the executable's name.
TEST(NameRules, TheRunLogIsNamedAfterTheExecutable) {
  const OwnFiles sales{"", "SalesUpdater.exe"};
  const std::pair<std::string, bool> cases[] = {
      {"SalesUpdater.log", false}, {"salesupdater.log.1", false}, {"SALESU~1.LOG", false},
      {"SAL~ZZZ.LOG", false},      {"VxUpdate.log", true},        {"VXUPDA~1.LOG", true},
  };
  for (const auto& [name, confined] : cases) EXPECT_EQ(IsConfinedName(name, sales), confined) << name;
  EXPECT_FALSE(IsConfinedName("Upd.log", {"", "Upd"})) << "an executable without an extension";
}

// The run log names the rule a refused name broke.
TEST(NameRules, TheReasonNamesTheRuleBroken) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "it is empty"},
      {"\\Windows\\x.dll", "it is absolute or has an empty part: a leading, trailing or doubled \\"},
      {"..\\outside.dll", "a part ends in a dot or a blank, as . and .. do"},
      {"a\tb", "it holds a control character"},
      {"C:\\x.dll", "it holds ':', which no name may hold"},
      {"reports/Monthly.dll", "it holds '/', which no name may hold"},
      {"sub\\AUX.txt", "a part names a device"},
      {"a.dll.vxpart", "it ends like the updater's own working files"},
      {"COM\xa9\xf6.txt", "a part names a device"},
      {"Vxupdate.Sequence", "it is the name of the updater's own file vxupdate.sequence"},
      {"vxupdate.log.1", "it is the name of the updater's own file VxUpdate.log.1"},
      {"VXUPDA~1.SEQ", "it may be a short (8.3) name of the updater's own files"},
  };
  for (const auto& [name, reason] : cases) EXPECT_EQ(WhyNameIsRefused(name, kTextOnly), reason) << name;
}

}  // namespace
}  // namespace vx
