// What the alias step leaves in the run log, for real under Windows: one
// line for each of its outcomes.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "alias/tns_names.h"
#include "support/oracle_keys_win.h"
#include "support/captured_log.h"
#include "support/recorded_messages.h"
#include "support/temp_folder.h"
#include "sys/files.h"

namespace vx {
namespace {

using test::CapturedLog;

// Severity and message of each line of `area`, error codes as "error N".
std::vector<std::string> Lines(CapturedLog& log, const std::string& area) {
  std::vector<std::string> out;
  for (const auto& line : log.Lines()) {
    // Other areas write to the same captured log; only the asked one is compared.
    if (line.Area != area) continue;
    // The bracketed system text is optional in the pattern: both "error 32" and "error 32 (in
    // use)" become "error N", so the expected lines depend on neither the code nor the system's
    // language.
    std::string message =
        std::regex_replace(line.Message, std::regex(R"(error \d+( \([^)]*\))?)"), "error N");
    message = std::regex_replace(message, std::regex(R"(process \d+)"), "process N");
    out.push_back(line.Severity + " " + message);
  }
  return out;
}

// Each case gets its own registry keys, application folder and log, but the client folder is
// shared, so the file written by one case is still there for the next.
TEST(AliasLog, EachOutcomeOfTheStep) {
  test::TempFolder client;
  const std::string home = client.Path() + "\\ora92";
  const std::string file = home + "\\network\\ADMIN\\TNSNames.ora";
  struct Case {
    const char* what;
    std::function<void(test::OracleKeys&, RunSettings&)> setUp;
    std::string expected;
  };
  // A failed ASSERT leaves only this lambda; the case itself goes on to its comparison.
  const auto install = [&](test::OracleKeys& keys, bool withFolder) {
    ASSERT_TRUE(keys.Install(home));
    if (withFolder) {
      ASSERT_TRUE(CreateFolders(home + "\\network\\ADMIN"));
    }
  };
  // In this order: the file the "added" case writes is the one the next
  // cases find.
  const Case cases[] = {
      {"no client", [](test::OracleKeys&, RunSettings&) {}, "WARN no Oracle client home in the registry"},
      {"no folder", [&](test::OracleKeys& k, RunSettings&) { install(k, false); },
       "WARN no Oracle client: its folder " + home + "\\network\\ADMIN is missing"},
      {"added", [&](test::OracleKeys& k, RunSettings&) { install(k, true); },
       "INFO entry for SALES added to " + file},
      {"present", [&](test::OracleKeys& k, RunSettings&) { install(k, true); },
       "INFO " + file + " has an entry for SALES"},
      {"incomplete",
       [&](test::OracleKeys& k, RunSettings& s) {
         install(k, true);
         // The file holds only SALES by now, so OTHER would have to be added, and the cleared SID
         // is what prevents it.
         s.DbAlias = "OTHER";
         s.DbSID.clear();
       },
       "INFO no entry for \"OTHER\" in " + file + "; section DB is incomplete, none added"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::OracleKeys keys;
    test::TempFolder app;
    RunSettings state;
    state.AppDir = app.Path() + "\\";
    state.DbAlias = "SALES";
    state.DbHost = "10.1.2.3";
    state.DbPort = "1521";
    state.DbSID = "ORCL";
    c.setUp(keys, state);
    test::RecordedMessages messages;
    CapturedLog log;
    CheckTnsNames(state, messages);
    // Comparing the whole list makes a second line in the area fail as well as a wrong one.
    EXPECT_EQ(Lines(log, "alias"), std::vector<std::string>{c.expected});
  }

  // Held by another program without sharing: neither read nor written.
  test::OracleKeys keys;
  // The last case's keys were removed when its guard was destroyed, so the client is registered
  // again; the file in the shared folder has stayed.
  install(keys, true);
  // A share mode of 0 makes other opens fail until the handle is closed, and OPEN_EXISTING relies
  // on the file left by the cases above.
  HANDLE held = ::CreateFileA(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  RunSettings state;
  state.AppDir = client.Path() + "\\";
  state.DbAlias = "SALES";
  test::RecordedMessages messages;
  CapturedLog log;
  CheckTnsNames(state, messages);
  ::CloseHandle(held);
  const auto lines = Lines(log, "alias");
  EXPECT_EQ(lines, std::vector<std::string>{"WARN cannot read " + file + ": error N"});
  // The failure goes to the user once, besides its line in the log.
  EXPECT_EQ(messages.StandardErrors.size(), 1u);
}

}  // namespace
}  // namespace vx
