// A published settings file put in place of the desk's keeps the desk's own
// RING and policy-set keys: the text rewrite, case by case, and the staged
// copy rewritten in a real folder with its time kept.
#include "core/kept_desk_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/app_paths.h"
#include "support/temp_folder.h"
#include "sys/files.h"

namespace vx {
namespace {

TEST(WithKeptSettings, TheDesksValuesReplaceThePublishedOnes) {
  const KeptSetting ring{"SERVER", "RING", "early"};
  const KeptSetting noRing{"SERVER", "RING", std::nullopt};
  const KeptSetting url{"SERVER", "URL", "https://desk/"};
  struct Case {
    const char* what;
    std::string published;
    std::vector<KeptSetting> kept;
    std::string expected;
  };
  const Case cases[] = {
      {"replaced in place",
       "[SERVER]\r\nURL=http://pub/\r\nRING=late\r\nTIMEOUT=5\r\n",
       {ring},
       "[SERVER]\r\nURL=http://pub/\r\nRING=early\r\nTIMEOUT=5\r\n"},
      {"names in any case, blanks around",
       "[server]\r\n  ring = late\r\n",
       {ring},
       "[server]\r\nRING=early\r\n"},
      {"added at the end of its section",
       "[SERVER]\r\nURL=http://pub/\r\n[LIST]\r\na.exe=\r\n",
       {ring},
       "[SERVER]\r\nURL=http://pub/\r\nRING=early\r\n[LIST]\r\na.exe=\r\n"},
      {"a missing section is added",
       "[LIST]\r\na.exe=\r\n",
       {ring},
       "[LIST]\r\na.exe=\r\n[SERVER]\r\nRING=early\r\n"},
      {"a key the desk lacks is left out",
       "[SERVER]\r\nRING=late\r\nURL=http://pub/\r\n",
       {noRing},
       "[SERVER]\r\nURL=http://pub/\r\n"},
      {"repeats of the key go; another section's same name stays",
       "[SERVER]\r\nRING=late\r\nRING=x\r\n[OTHER]\r\nRING=y\r\n",
       {ring},
       "[SERVER]\r\nRING=early\r\n[OTHER]\r\nRING=y\r\n"},
      {"only the first section of the name counts, as the system reads it",
       "[SERVER]\r\nURL=a\r\n[SERVER]\r\nRING=late\r\n",
       {ring},
       "[SERVER]\r\nURL=a\r\nRING=early\r\n[SERVER]\r\nRING=late\r\n"},
      {"LF line ends and a missing last one are kept",
       "[SERVER]\nURL=http://pub/",
       {url, ring},
       "[SERVER]\nURL=https://desk/\nRING=early"},
      {"a value with a line end is never written",
       "[SERVER]\r\nRING=late\r\n",
       {KeptSetting{"SERVER", "RING", "early\r\n[LIST]\r\nevil.exe="}},
       "[SERVER]\r\nRING=late\r\n"},
      {"an empty file", "", {ring}, "[SERVER]\r\nRING=early\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(WithKeptSettings(c.published, c.kept), c.expected) << c.what;
}

TEST(KeepDeskSettings, TheStagedCopyGetsTheDesksRingAndPolicyKeysAndKeepsItsTime) {
  test::TempFolder folder;
  RunSettings settings;
  settings.AppDir = folder.Path() + "\\";
  settings.OwnName = "Upd.exe";
  settings.SettingSources = {{"SERVER.URL", SettingSource::Policy}, {"SERVER.MIRRORS", SettingSource::Ini}};
  ASSERT_TRUE(
      WriteWholeFile(settings.AppDir + "Upd.ini",
                     "[SERVER]\r\nURL=https://desk.example/app/\r\nRING=early\r\nMIRRORS=http://m/\r\n"));
  ASSERT_TRUE(CreateFolders(paths::StagingFolder(settings.AppDir)));
  const std::string staged = paths::Staged(settings.AppDir, "Upd.ini");
  ASSERT_TRUE(
      WriteWholeFile(staged, "[SERVER]\r\nURL=http://published/\r\nMIRRORS=http://p/\r\nRING=late\r\n"));
  const FileTime published = FromUnixTime(1'700'000'000);
  ASSERT_TRUE(SetLastWriteTime(staged, published));

  ASSERT_TRUE(KeepDeskSettingsInStagedCopy(settings));
  EXPECT_EQ(ReadWholeFile(staged).value_or(""),
            "[SERVER]\r\nURL=https://desk.example/app/\r\nMIRRORS=http://p/\r\nRING=early\r\n");
  EXPECT_EQ(GetLastWriteTime(staged).value_or(0), published);
  EXPECT_FALSE(FileExists(staged + ".vxkeep"));
}

}  // namespace
}  // namespace vx
