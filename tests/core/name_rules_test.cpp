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
      {"sub\\con.dll", false, "device as the last part"},
      {"nul\\a.dll", false, "device as a folder part"},
      // The updater's own working files.
      {"a.dll.vxpart", false, "partial suffix"},
      {"A.VXPART", false, "partial suffix in capitals"},
      {"install.vxjournal", false, "journal suffix"},
  };
  for (const NameCase& c : cases) {
    EXPECT_EQ(IsConfinedName(c.name), c.confined) << c.why << ": \"" << c.name << "\"";
    EXPECT_EQ(WhyNameIsRefused(c.name).empty(), c.confined) << c.why << ": \"" << c.name << "\"";
  }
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
  };
  for (const auto& [name, reason] : cases) EXPECT_EQ(WhyNameIsRefused(name), reason) << name;
}

}  // namespace
}  // namespace vx
