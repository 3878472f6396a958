// What automatic proxy detection found, kept for the day: the file read as
// hostile input, and a later start that day taking the way from it without
// asking WPAD, with the sign-in rule of a detected proxy kept.
#include "net/detected_proxy_memory.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "net/proxy_plan.h"
#include "net/url.h"
#include "support/temp_folder.h"
#include "sys/files.h"

namespace vx::net {
namespace {

const std::string kHead = "vxupdate-proxy 1\nday 20261218\n";

TEST(DetectedProxyMemory, OnlyTheWrittenFormIsRead) {
  DetectedProxies kept;
  kept.Day = "20261218";
  kept.Answers = {{"https://updates.corp:443", "PROXY a:3128; DIRECT"}, {"http://files.corp:80", "DIRECT"}};
  const std::string text = FormatDetectedProxies(kept);
  const auto back = ParseDetectedProxies(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Answers, kept.Answers);
  EXPECT_EQ(ParseDetectedProxies(kHead + "none\n")->NoScript, true);

  const std::string bad[] = {
      "",
      kHead,                                                                   // neither none nor a server
      kHead + "none",                                                          // no final LF
      "vxupdate-proxy 2\nday 20261218\nnone\n",                                // another format
      "vxupdate-proxy 1\nday 2026-12-18\nnone\n",                              // a day in another form
      kHead + "none\nnone\n",                                                  // a second line after none
      kHead + "none\r\n",                                                      // CR
      kHead + "server https://a:443\n",                                        // no answer
      kHead + "server ftp://a:21 DIRECT\n",                                    // another scheme
      kHead + "server https://a/b:443 DIRECT\n",                               // a path
      kHead + "server https://a:443 SOCKS s:1080\n",                           // no usable way
      kHead + "server https://a:443 PROXY a:3128\x01\n",                       // a control byte
      kHead + "server https://a:443 DIRECT\nserver https://a:443 DIRECT\n",    // twice
      kHead + "server https://a:443 PROXY " + std::string(600, 'a') + ":1\n",  // too long
      kHead + std::string(5000, '#') + "\n",                                   // above the cap
  };
  for (const std::string& text : bad) EXPECT_FALSE(ParseDetectedProxies(text)) << text;
}

TEST(DetectedProxyMemory, AFileOfAnotherDayOrFormIsNoMemory) {
  test::TempFolder folder;
  const std::string path = folder.Path() + "\\vxupdate.proxy";
  ASSERT_TRUE(WriteWholeFile(path, "vxupdate-proxy 1\nday 20000101\nnone\n"));
  EXPECT_FALSE(ReadDetectedProxies(path)) << "yesterday's detection is not today's";
  ASSERT_TRUE(WriteWholeFile(path, "vxupdate-proxy 1\nday " + TodayForProxyMemory() + "\nnone\n"));
  EXPECT_TRUE(ReadDetectedProxies(path));
  ASSERT_TRUE(WriteWholeFile(path, std::string(kMaxDetectedProxyBytes + 1, 'x')));
  EXPECT_FALSE(ReadDetectedProxies(path));
}

// A script detection found: names `answer` for every URL; counts its runs.
class DetectedScript final : public PacScript {
 public:
  DetectedScript(std::optional<std::string> answer, int& runs) : answer_(std::move(answer)), runs_(runs) {}
  std::optional<std::string> Answer(const std::string&, std::string&) override {
    ++runs_;
    return answer_;
  }
  bool FoundByDetection() const override { return true; }

 private:
  std::optional<std::string> answer_;
  int& runs_;
};

struct Start {
  int runs = 0;
  std::optional<std::string> answer;
  ProxyPlan Plan(const std::string& memory) {
    SystemProxySettings system;
    system.AutoDetect = true;
    ProxyPlan plan(
        "", [system] { return system; },
        [this](const std::string&, bool) { return std::make_unique<DetectedScript>(answer, runs); });
    plan.KeepDetectionIn(memory);
    return plan;
  }
};

TEST(DetectedProxyMemory, ALaterStartThatDayAsksNoDetection) {
  test::TempFolder folder;
  const std::string memory = folder.Path() + "\\vxupdate.proxy";
  const ParsedUrl url = ParseUrl("https://updates.corp/list").Value();

  Start first;
  first.answer = "PROXY wpad-proxy:8080; DIRECT";
  ProxyPlan plan = first.Plan(memory);
  EXPECT_EQ(PacChoicesText(plan.ChoicesFor(url)), "wpad-proxy:8080, then direct");
  EXPECT_EQ(first.runs, 1);

  Start later;  // its script would answer otherwise: it must not be asked
  later.answer = "PROXY other:1";
  ProxyPlan again = later.Plan(memory);
  EXPECT_EQ(PacChoicesText(again.ChoicesFor(url)), "wpad-proxy:8080, then direct");
  EXPECT_EQ(later.runs, 0);
  EXPECT_TRUE(again.FoundByDetection(url)) << "a kept way is still a detected one: no sign-in by default";

  // The kept way fails: it is forgotten, and detection runs again.
  again.ConnectionFailed(url);
  EXPECT_FALSE(FileExists(memory));
  EXPECT_EQ(PacChoicesText(again.ChoicesFor(url)), "other:1");
  EXPECT_EQ(later.runs, 1);
}

TEST(DetectedProxyMemory, NoScriptFoundIsKeptAsWell) {
  test::TempFolder folder;
  const std::string memory = folder.Path() + "\\vxupdate.proxy";
  const ParsedUrl url = ParseUrl("http://files.corp/a").Value();
  Start first;  // detection finds nothing: no answer, no error
  EXPECT_EQ(PacChoicesText(first.Plan(memory).ChoicesFor(url)), "direct");
  EXPECT_EQ(first.runs, 1);
  Start later;
  later.answer = "PROXY other:1";
  ProxyPlan again = later.Plan(memory);
  EXPECT_EQ(PacChoicesText(again.ChoicesFor(url)), "direct");
  EXPECT_EQ(later.runs, 0);
  EXPECT_EQ(again.Source(), ProxySource::None);
}

}  // namespace
}  // namespace vx::net
