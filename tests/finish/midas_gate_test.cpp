// When the midas.dll step applies: the system version and the names the
// system already knows.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "finish/midas_gate.h"

namespace vx {
namespace {

// The rows surround 5.1 so that no looser check passes: 5.0 and 5.2 rule out testing the major
// number alone, 4.1 and 6.1 the minor alone, and 1.5 a mix-up of the two.
TEST(MidasGate, OnlyWindowsXp) {
  const struct {
    OsVersion version;
    bool expected;
  } cases[] = {
      {{5, 1}, true},  {{5, 0}, false},  {{5, 2}, false}, {{6, 1}, false},
      {{4, 1}, false}, {{10, 0}, false}, {{0, 0}, false}, {{1, 5}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsMidasSystem(c.version), c.expected) << c.version.Major << "." << c.version.Minor;
  }
}

// The expected results are those of a search for "midas.dll" anywhere in a name, ignoring case.
// "Midas.Dll.bak" therefore counts as known, "midas.dl" does not, and one match is enough even
// when it is not the first name.
TEST(MidasGate, SharedDllsValueNames) {
  const struct {
    const char* label;
    std::vector<std::string> names;
    bool known;
  } cases[] = {
      {"no value names", {}, false},
      {"other libraries", {"C:\\WINDOWS\\system32\\msvbvm60.dll", "C:\\x\\midas.ocx"}, false},
      {"plain name", {"midas.dll"}, true},
      {"full path in capitals", {"C:\\A\\B", "C:\\PROGRAM FILES\\COMMON FILES\\BORLAND\\MIDAS.DLL"}, true},
      {"mixed case inside a longer name", {"C:\\old\\Midas.Dll.bak"}, true},
      {"prefix of the name only", {"C:\\x\\midas.dl"}, false},
      {"double-byte bytes next to the name", {"C:\\\xc6\xc4\xc0\xcf\\MIDAS.DLL"}, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SharedDllsKnowMidas(c.names), c.known) << c.label;
  }
}

}  // namespace
}  // namespace vx
