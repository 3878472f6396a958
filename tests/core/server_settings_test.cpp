// The [SERVER] settings that bound requests, read through the real INI
// reader of each platform, and the URL rule for control bytes.
#include "core/server_settings.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/settings_loader.h"
#include "support/temp_folder.h"
#include "sys/files.h"

namespace vx {
namespace {

using namespace std::chrono_literals;

TEST(ParsePositiveSetting, OnlyAPlainPositiveNumberIsRead) {
  struct Case {
    const char* text;
    std::int64_t expected;  // 30: the default stays
    SettingError error = SettingError::Empty;
  };
  const Case cases[] = {
      {"5", 5},
      {"  12\t", 12},
      {"007", 7},
      {"", 30, SettingError::Empty},
      {" \t ", 30, SettingError::Empty},
      {"0", 30, SettingError::NotAboveZero},
      {"-3", 30, SettingError::NotANumber},
      {"+3", 30, SettingError::NotANumber},
      {"3s", 30, SettingError::NotANumber},
      {"1 000", 30, SettingError::NotANumber},
      {"abc", 30, SettingError::NotANumber},
      {"3600", 3600},
      {"3601", 3600},                        // cut to the cap
      {"99999999999999999999999999", 3600},  // far past any integer: still the cap
  };
  for (const Case& c : cases) {
    const auto value = ParsePositiveSetting(c.text, 3600);
    EXPECT_EQ(value.ValueOr(30), c.expected) << "'" << c.text << "'";
    if (!value.Ok()) {
      EXPECT_EQ(value.Error(), c.error) << "'" << c.text << "': " << value.Detail();
    }
  }
}

TEST(RevocationSetting, OnlyStrictRefusesAnUnknownRevocation) {
  const std::pair<const char*, net::RevocationCheck> cases[] = {
      {"strict", net::RevocationCheck::Strict},    {"STRICT", net::RevocationCheck::Strict},
      {" Strict\t", net::RevocationCheck::Strict}, {"", net::RevocationCheck::SoftFail},
      {"soft", net::RevocationCheck::SoftFail},    {"strictly", net::RevocationCheck::SoftFail},
      {"1", net::RevocationCheck::SoftFail},       {"str ict", net::RevocationCheck::SoftFail},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(RevocationSetting(text), expected) << "'" << text << "'";
}

class ServerSettingsFile : public ::testing::Test {
 protected:
  std::string Dir() const { return folder_.Path() + "\\"; }
  std::string Ini() const { return Dir() + "Upd.ini"; }
  void Write(const std::string& text) { ASSERT_TRUE(WriteWholeFile(Ini(), text)); }

  test::TempFolder folder_;
};

TEST_F(ServerSettingsFile, LimitsComeFromSectionServer) {
  struct Case {
    const char* what;
    std::string text;
    net::RequestLimits expected;
  };
  const net::RequestLimits defaults;
  net::RequestLimits shortened;
  shortened.Connect = shortened.Silence = 3s;
  shortened.Floor = 5s;
  shortened.MinRate = 1000;
  net::RequestLimits capped = defaults;
  capped.Connect = capped.Silence = std::chrono::seconds(kMaxTimeoutSeconds);
  capped.Floor = std::chrono::seconds(kMaxRequestFloorSeconds);
  capped.MinRate = kMaxMinRate;
  const Case cases[] = {
      {"no file", "", defaults},
      {"no keys", "[SERVER]\r\nURL=http://127.0.0.1/\r\n", defaults},
      {"all three", "[server]\r\ntimeout=3\r\nRequestFloor = 5\r\nMINRATE=1000\r\n", shortened},
      {"other section", "[PROGRAM]\r\nTIMEOUT=3\r\n[SERVER]\r\n", defaults},
      {"unusable values", "[SERVER]\r\nTIMEOUT=0\r\nREQUESTFLOOR=-5\r\nMINRATE=fast\r\n", defaults},
      {"empty values", "[SERVER]\r\nTIMEOUT=\r\nREQUESTFLOOR=\r\nMINRATE=\r\n", defaults},
      {"huge values",
       "[SERVER]\r\nTIMEOUT=99999999999\r\nREQUESTFLOOR=99999999999\r\nMINRATE=999999999999999999999\r\n",
       capped},
  };
  for (const Case& c : cases) {
    if (c.text.empty()) {
      DeleteFileAt(Ini());
    } else {
      Write(c.text);
    }
    const net::RequestLimits got = ReadRequestLimits(Ini());
    EXPECT_EQ(got.Connect, c.expected.Connect) << c.what;
    EXPECT_EQ(got.Silence, c.expected.Silence) << c.what;
    EXPECT_EQ(got.Floor, c.expected.Floor) << c.what;
    EXPECT_EQ(got.MinRate, c.expected.MinRate) << c.what;
  }
}

// A control byte in the URL would be sent inside the request line; such a
// URL is read as no URL at all, as an empty one is.
TEST_F(ServerSettingsFile, UrlWithAControlByteIsReadAsNoUrl) {
  struct Case {
    std::string url;
    std::string baseUrl;
  };
  const Case cases[] = {
      {"http://127.0.0.1:8080/app", "http://127.0.0.1:8080/app/"},
      {"http://127.0.0.1/a\tb/", "/"},
      {"http://127.0.0.1/\x01/", "/"},
      {"http://127.0.0.1/\x7f/", "/"},
      {"http://127.0.0.1/\x1b[2J/", "/"},
      {"http://127.0.0.1/\xc7\xd1/",
       "http://127.0.0.1/\xc7\xd1/"},  // code page 949 bytes are not control bytes
  };
  for (const Case& c : cases) {
    Write("[PROGRAM]\r\nMAINPROGRAM=Main.exe\r\n[SERVER]\r\nURL=" + c.url + "\r\n[LIST]\r\na.dll=\r\n");
    RunSettings state;
    CancelRequest cancel;
    LoadRunSettings(state, cancel, Dir() + "Upd.exe", {});
    EXPECT_EQ(state.BaseURL, c.baseUrl) << c.url;
    EXPECT_FALSE(cancel.Requested());
  }
  EXPECT_EQ(UsableUrl(std::string("http://h/\0/", 11)), "");
  EXPECT_EQ(UsableUrl("http://h/\r\nX-Injected: 1"), "");
}

TEST_F(ServerSettingsFile, RunSettingsCarryTheLimits) {
  Write(
      "[PROGRAM]\r\nMAINPROGRAM=Main.exe\r\n[SERVER]\r\nURL=http://127.0.0.1/"
      "\r\nTIMEOUT=2\r\nMINRATE=77\r\n");
  RunSettings state;
  CancelRequest cancel;
  LoadRunSettings(state, cancel, Dir() + "Upd.exe", {});
  EXPECT_EQ(state.Limits.Silence, 2s);
  EXPECT_EQ(state.Limits.Connect, 2s);
  EXPECT_EQ(state.Limits.Floor, net::RequestLimits().Floor);
  EXPECT_EQ(state.Limits.MinRate, 77);
  EXPECT_EQ(state.Network.Revocation, net::RevocationCheck::SoftFail) << "the default";

  Write("[SERVER]\r\nURL=http://127.0.0.1/\r\nREVOCATION=strict\r\n");
  LoadRunSettings(state, cancel, Dir() + "Upd.exe", {});
  EXPECT_EQ(state.Network.Revocation, net::RevocationCheck::Strict);
}

// REPORT= turns the desk's report header off with "off" alone, in any case;
// a missing, empty or other value keeps it on.
TEST_F(ServerSettingsFile, OnlyReportOffSilencesTheDeskReport) {
  const std::pair<const char*, bool> cases[] = {
      {"", true},
      {"REPORT=\r\n", true},
      {"REPORT=on\r\n", true},
      {"REPORT=off\r\n", false},
      {"REPORT=OFF\r\n", false},
      {"REPORT=no\r\n", true},
      {"REPORT=0\r\n", true},
  };
  for (const auto& [line, sends] : cases) {
    Write(std::string("[PROGRAM]\r\nMAINPROGRAM=Main.exe\r\n[SERVER]\r\nURL=http://127.0.0.1/\r\n") + line);
    RunSettings state;
    CancelRequest cancel;
    LoadRunSettings(state, cancel, Dir() + "Upd.exe", {});
    EXPECT_EQ(state.DeskReport, sends) << "'" << line << "'";
  }
}

// MIRRORS= is a blank-separated list read in order; each one becomes a
// folder like URL, and one with a control byte is left out like such a URL.
TEST_F(ServerSettingsFile, MirrorsAreReadInOrderAsFolders) {
  Write(
      "[PROGRAM]\r\nMAINPROGRAM=Main.exe\r\n[SERVER]\r\nURL=http://127.0.0.1/app/\r\n"
      "MIRRORS=  http://branch/app \thttp://cdn.example/app/  \r\n");
  RunSettings state;
  CancelRequest cancel;
  LoadRunSettings(state, cancel, Dir() + "Upd.exe", {});
  EXPECT_EQ(state.Mirrors, (std::vector<std::string>{"http://branch/app/", "http://cdn.example/app/"}));

  Write("[PROGRAM]\r\nMAINPROGRAM=Main.exe\r\n[SERVER]\r\nURL=http://127.0.0.1/app/\r\n");
  LoadRunSettings(state, cancel, Dir() + "Upd.exe", {});
  EXPECT_TRUE(state.Mirrors.empty());

  EXPECT_EQ(MirrorUrls("http://a/\x01x http://b"), (std::vector<std::string>{"http://b/"}));
  EXPECT_TRUE(MirrorUrls(" \t ").empty());
}

// Every mirror shares URL's scheme: an https desk is never failed over to
// plain http (whoever makes the first server fail would choose the
// transport), and a mixed list is a settings error that leaves URL alone.
TEST_F(ServerSettingsFile, MirrorsOfAnotherSchemeLeaveUrlAlone) {
  struct Case {
    const char* url;
    const char* mirrors;
    bool kept;
  };
  const Case cases[] = {
      {"https://main/app/", "https://a/app/ https://b/app/", true},
      {"HTTPS://main/app/", "https://a/app/", true},  // the scheme's case does not matter
      {"https://main/app/", "https://a/app/ http://b/app/", false},
      {"https://main/app/", "http://a/app/", false},
      {"http://main/app/", "https://a/app/", false},
      {"http://main/app/", "ftp://a/app/", false},
  };
  for (const auto& c : cases) {
    Write(std::string("[PROGRAM]\r\nMAINPROGRAM=Main.exe\r\n[SERVER]\r\nURL=") + c.url +
          "\r\nMIRRORS=" + c.mirrors + "\r\n");
    RunSettings state;
    CancelRequest cancel;
    LoadRunSettings(state, cancel, Dir() + "Upd.exe", {});
    EXPECT_EQ(state.Mirrors.empty(), !c.kept) << c.url << " " << c.mirrors;
    const bool warned =
        std::any_of(state.SettingWarnings.begin(), state.SettingWarnings.end(),
                    [](const std::string& w) { return w.rfind("[SERVER] MIRRORS: ", 0) == 0; });
    EXPECT_EQ(warned, !c.kept) << c.url << " " << c.mirrors;
  }
}

// The scope a desk expects: SCOPE= as a folder name, else the URL's last
// folder, both in the form vxpublish writes (lower case, %XX), so the
// publisher's default (the folder's own name) and the desk's meet.
TEST_F(ServerSettingsFile, ScopeFromTheSettingOrTheUrlsLastFolder) {
  struct Case {
    std::string url;
    std::string scopeLine;  // "" for no SCOPE key
    std::string scope;
    bool acceptUnscoped;
  };
  const Case cases[] = {
      {"http://updates.example.local/Sales/", "", "sales", true},
      {"http://updates.example.local/apps/sales", "", "sales", true},
      {"http://updates.example.local/apps/sales//", "", "sales", true},
      {"https://h:8443/My%20App/", "", "my%20app", true},
      {"http://h/my%2dapp/", "", "my-app", true},
      {"http://h/%B0%A1/", "", "%B0%A1", true},
      {"http://h/sales/?x=/y", "", "sales", true},
      {"http://h/", "", "", true},  // names no folder: every format-2 list refused
      {"http://h", "", "", true},
      {"http://h/prod/sales/", "SCOPE=Prod-Sales\r\n", "prod-sales", false},
      {"http://h/", "SCOPE=root site\r\n", "root%20site", false},
      {"http://h/sales/", "SCOPE=a/b\r\n", "", false},  // no folder name: nothing matches
      {"http://h/sales/", "SCOPE=\r\n", "sales", true},
  };
  for (const Case& c : cases) {
    Write("[PROGRAM]\r\nMAINPROGRAM=Main.exe\r\n[SERVER]\r\nURL=" + c.url + "\r\n" + c.scopeLine +
          "[LIST]\r\na.dll=\r\n");
    RunSettings state;
    CancelRequest cancel;
    LoadRunSettings(state, cancel, Dir() + "Upd.exe", {});
    EXPECT_EQ(state.Scope.Name, c.scope) << c.url << " " << c.scopeLine;
    EXPECT_EQ(state.Scope.AcceptUnscoped, c.acceptUnscoped) << c.url << " " << c.scopeLine;
  }
}

}  // namespace
}  // namespace vx
