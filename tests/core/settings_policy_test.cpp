// Policy above the settings file, through the reader: a policy value wins
// over the file's, goes through the same checks, and every key read names
// its source; and the run log's settings line says them.
#include "core/settings_policy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/run_log_block.h"
#include "core/settings_table.h"
#include "support/temp_folder.h"
#include "sys/files.h"

namespace vx {
namespace {

// These tests put policy values above a settings file without touching the registry. SetUp writes
// one Upd.ini, Set fills the in-memory policy, and a SettingsReader is then built over both. The
// reader gets the policy by pointer, so the tests fill it first and the fixture owns it for the
// whole test. Sources and Warnings are looked at only after the reads they are expected to
// describe.
class PolicyOverFile : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = folder_.Path() + "\\Upd.ini";
    ASSERT_TRUE(WriteWholeFile(file_,
                               "[SERVER]\r\nURL=http://ini.example/app/\r\nTIMEOUT=45\r\nRING=late\r\n"
                               "MINRATE=100\r\n"));
  }
  // SettingRowOf turns the names into a table row, so the policy is keyed by setting and not by
  // the spelling used here.
  void Set(const char* section, const char* name, const std::string& text) {
    policy_.Set(SettingRowOf(section, name), SettingsPolicy::Value{text, "HKLM\\test"});
  }
  // Keys are spelled SECTION.NAME. An unread key fails the test through ADD_FAILURE even when the
  // caller expects Default, the value returned just to have one.
  SettingSource SourceOf(const SettingsReader& reader, const std::string& key) {
    for (const SettingOrigin& origin : reader.Sources()) {
      if (origin.Key == key) return origin.Source;
    }
    ADD_FAILURE() << key << " was not read";
    return SettingSource::Default;
  }

  test::TempFolder folder_;
  std::string file_;
  SettingsPolicy policy_;
};

TEST_F(PolicyOverFile, PolicyWinsAndEachKeyNamesItsSource) {
  Set("SERVER", "URL", "https://policy.example/app/");
  // Lower case finds the same row: 120 is read below instead of the file's 45.
  Set("server", "timeout", "120");
  Set("SERVER", "PUBLICKEY", "");  // an empty policy value is a value
  SettingsReader reader(file_, &policy_);
  EXPECT_EQ(reader.Text("SERVER", "URL"), "https://policy.example/app/");
  EXPECT_EQ(reader.Number("SERVER", "TIMEOUT"), 120);
  EXPECT_EQ(reader.Text("SERVER", "PUBLICKEY"), "");
  EXPECT_EQ(reader.Text("SERVER", "RING"), "late");
  // Neither the policy nor the file has LISTTIMEOUT, so the table's 60 is read and its source is
  // Default.
  EXPECT_EQ(reader.Number("SERVER", "LISTTIMEOUT"), 60);
  EXPECT_EQ(reader.Text("SERVER", "MANIFEST"), "vxupdate.manifest");
  EXPECT_EQ(SourceOf(reader, "SERVER.URL"), SettingSource::Policy);
  EXPECT_EQ(SourceOf(reader, "SERVER.TIMEOUT"), SettingSource::Policy);
  EXPECT_EQ(SourceOf(reader, "SERVER.PUBLICKEY"), SettingSource::Policy);
  EXPECT_EQ(SourceOf(reader, "SERVER.RING"), SettingSource::Ini);
  EXPECT_EQ(SourceOf(reader, "SERVER.LISTTIMEOUT"), SettingSource::Default);
  EXPECT_EQ(SourceOf(reader, "SERVER.MANIFEST"), SettingSource::Default);
  EXPECT_TRUE(reader.Warnings().empty());
}

TEST_F(PolicyOverFile, APolicyValueIsCheckedAsAFileValueIs) {
  // Three values compete for MINRATE: "fast" from the policy, 100 from the file and 4096 from the
  // table.
  Set("SERVER", "MINRATE", "fast");
  Set("PROGRAM", "WINDOW", "sometimes");
  SettingsReader reader(file_, &policy_);
  // The policy's unreadable value gives the default, not the file's value:
  // what the administrator set is never silently replaced by the desk's.
  EXPECT_EQ(reader.Number("SERVER", "MINRATE"), 4096);
  EXPECT_EQ(reader.Word("PROGRAM", "WINDOW"), "always");
  // The whole list is compared, so an extra warning or another order fails too.
  EXPECT_EQ(reader.Warnings(),
            (std::vector<std::string>{
                "[SERVER] MINRATE=\"fast\" (policy) is not a whole number: the default 4096 is taken",
                "[PROGRAM] WINDOW=\"sometimes\" (policy) is none of always|work: the default always "
                "is taken",
            }));
}

TEST(PolicyNames, ValueNamesAndProgramKeys) {
  EXPECT_EQ(PolicyValueName(SettingRowOf("server", "url")), "SERVER.URL");
  // The name takes the row's own spelling, not the caller's: "PORT" gives "DB.Port".
  EXPECT_EQ(PolicyValueName(SettingRowOf("DB", "PORT")), "DB.Port");
  EXPECT_TRUE(UserPolicyMaySet(SettingRowOf("PROGRAM", "WINDOW")));
  EXPECT_TRUE(UserPolicyMaySet(SettingRowOf("SERVER", "RING")));
  for (const char* machineOnly : {"URL", "MIRRORS", "PUBLICKEY", "SCOPE", "PROXY", "CAFILE", "REVOCATION"})
    EXPECT_FALSE(UserPolicyMaySet(SettingRowOf("SERVER", machineOnly))) << machineOnly;
  EXPECT_EQ(ProgramPolicyKey("Sales"), "SOFTWARE\\Policies\\VxUpdate\\Sales");
  // A name that would reach another key, or none, gives no program key.
  for (const char* bad : {"", "..\\Other", "a\\b", "tab\there"}) EXPECT_EQ(ProgramPolicyKey(bad), "") << bad;
}

TEST(SettingsLine, NamesEachSource) {
  RunSettings settings;
  settings.SettingSources = {{"SERVER.URL", SettingSource::Policy},
                             {"PROGRAM.MAINPROGRAM", SettingSource::Ini},
                             {"SERVER.RING", SettingSource::Ini},
                             {"SERVER.TIMEOUT", SettingSource::Default},
                             {"SERVER.PUBLICKEY", SettingSource::Policy}};
  // Keys are grouped by source and keep their given order within a group. SERVER.TIMEOUT has
  // source Default, so it is covered by the closing words and not named.
  EXPECT_EQ(
      SettingSourcesText(settings),
      "policy SERVER.URL SERVER.PUBLICKEY; ini PROGRAM.MAINPROGRAM SERVER.RING; default every other key");
  EXPECT_EQ(SettingSourcesText(RunSettings{}), "default every other key");
}

}  // namespace
}  // namespace vx
