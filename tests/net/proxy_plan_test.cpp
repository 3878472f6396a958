// Where the proxy comes from: the order of the sources, a configuration
// script's answers (kept per server, given up once when it fails), the run
// log's account of both, and the connector trying a script's list in order.
#include "net/proxy_plan.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "net/connector.h"
#include "net/tls_connection.h"
#include "net/url.h"
#include "support/captured_log.h"
#include "support/loopback_socket.h"
#include "support/scripted_server.h"

namespace vx::net {
namespace {

using namespace std::chrono_literals;
using test::CapturedLog;
using test::ScriptedConnection;
using test::ScriptedServer;

// Takes the value without a check, so the text must be a URL that parses.
ParsedUrl Url(const std::string& text) { return ParseUrl(text).Value(); }

// Uses the same wording as the run log, so an expected list reads like "a:3128, then direct".
std::string Show(const std::vector<ProxyChoice>& choices) { return PacChoicesText(choices); }

// The two forms are entries with a keyword, "PROXY a:3128", and bare ones, "a:3128". Keywords
// match in any case, and a missing port becomes 80.
TEST(PacAnswer, ListsAreReadInOrderInBothForms) {
  struct Case {
    const char* answer;
    const char* choices;  // nullptr: no usable answer
  };
  // An entry that cannot be used is left out and the rest keep their order: "PROXY a:99999; PROXY
  // b:1" gives only b:1. When nothing is left the answer counts as unusable, which is not the same
  // as direct.
  const Case cases[] = {
      {"PROXY a:3128; PROXY b:8080; DIRECT", "a:3128, then b:8080, then direct"},
      {"DIRECT", "direct"},
      {"proxy  a:3128 ;direct;", "a:3128, then direct"},
      {"a:3128;b:8080", "a:3128, then b:8080"},
      {"HTTP a:3128", "a:3128"},
      {"PROXY a", "a:80"},
      {"PROXY [::1]:3128; DIRECT", "[::1]:3128, then direct"},
      {"SOCKS s:1080; PROXY a:3128", "a:3128"},
      {"HTTPS t:443; DIRECT", "direct"},
      {"PROXY a:99999; PROXY b:1", "b:1"},
      {"SOCKS s:1080", nullptr},
      {"PROXY a:x", nullptr},
      {"PROXY", nullptr},
      {"garbage text", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    const auto parsed = ParsePacAnswer(c.answer);
    if (!c.choices) {
      EXPECT_FALSE(parsed) << c.answer;
    } else {
      // Stops the test before the next line would dereference an empty optional.
      ASSERT_TRUE(parsed) << c.answer;
      EXPECT_EQ(Show(*parsed), c.choices) << c.answer;
    }
  }
}

// A script whose answers are given per URL; counts its runs.
class FakeScript final : public PacScript {
 public:
  // The answers are taken over by value, but the run counter stays a reference to the caller's
  // variable, which must outlive the script.
  FakeScript(std::map<std::string, std::string> answers, int& runs)
      : answers_(std::move(answers)), runs_(runs) {}
  // A key named "fail" makes every run fail with that entry's value as the error. Otherwise the
  // first key, in the map's sorted order, that the URL starts with gives the answer, and a URL
  // without a match gets DIRECT.
  std::optional<std::string> Answer(const std::string& url, std::string& error) override {
    ++runs_;
    if (answers_.count("fail")) {
      // The value may be empty: the run then fails without a reason, which is how a detection that
      // found no script is played.
      error = answers_["fail"];
      return std::nullopt;
    }
    for (const auto& [prefix, answer] : answers_) {
      // Searching backwards from position 0 can match only at the start, so this is a prefix test.
      if (url.rfind(prefix, 0) == 0) return answer;
    }
    return std::string("DIRECT");
  }

 private:
  std::map<std::string, std::string> answers_;
  int& runs_;
};

// Stands in for the system's proxy settings and script engine, and counts how often each is used.
// Plans made from it keep a pointer to it, so it must outlive them and stay where it is.
struct FakeSystem {
  SystemProxySettings settings;
  std::map<std::string, std::string> script;
  int reads = 0;
  int opens = 0;
  int runs = 0;
  std::string openedUrl;

  ProxyPlan Plan(const std::string& setting) {
    // The plan gets two callbacks, one to read the settings and one to open a script, so the
    // counters show when and how often it reaches for either.
    return ProxyPlan(
        setting,
        [this] {
          ++reads;
          return settings;
        },
        [this](const std::string& url, bool) {
          ++opens;
          openedUrl = url;
          // The answers are copied when the script is opened, so a change to them after that has
          // no effect, while runs goes on counting in this object.
          return std::make_unique<FakeScript>(script, runs);
        });
  }
};

// With "<-loopback>" as the bypass list, loopback hosts go through the proxy too instead of being
// passed by.
ProxyConfig Fixed(const std::string& server, const std::string& bypass = "<-loopback>") {
  return ProxyConfigFromWindows(true, server, bypass);
}

// The order is setting, script, user, machine, none. Each row switches on the sources below the
// winner as well, where there are any, so a wrong order shows up as another server name.
TEST(ProxyPlan, TheFirstSourceThatSaysAnythingDecides) {
  struct Case {
    const char* what;
    const char* setting;
    bool user;
    bool pac;
    bool machine;
    ProxySource source;
    const char* way;  // for http://files.corp/a
  };
  const Case cases[] = {
      {"setting over all", "set:1", true, true, true, ProxySource::Setting, "set:1"},
      {"none over all", "none", true, true, true, ProxySource::Setting, "direct"},
      {"script over fixed", "", true, true, true, ProxySource::Pac, "pac:3"},
      {"user over machine", "", true, false, true, ProxySource::User, "user:2"},
      {"machine alone", "", false, false, true, ProxySource::Machine, "machine:4"},
      {"nothing", "", false, false, false, ProxySource::None, "direct"},
  };
  for (const auto& c : cases) {
    FakeSystem system;
    if (c.user) system.settings.User = Fixed("user:2");
    if (c.pac) system.settings.AutoConfigUrl = "http://127.0.0.1:9/proxy.pac";
    if (c.machine) system.settings.Machine = Fixed("machine:4");
    system.script = {{"http://files.corp/", "PROXY pac:3"}};
    ProxyPlan plan = system.Plan(c.setting);
    EXPECT_EQ(Show(plan.ChoicesFor(Url("http://files.corp/a"))), c.way) << c.what;
    // Asked after the choices, because a script that fails on its first run would change the
    // source.
    EXPECT_EQ(plan.Source(), c.source) << c.what;
    // An explicit setting never asks the system.
    EXPECT_EQ(system.reads, *c.setting ? 0 : 1) << c.what;
  }
}

TEST(ProxyPlan, ABypassedServerGoesDirectAndAnUnusableFixedProxyIsAnError) {
  FakeSystem system;
  system.settings.User = Fixed("user:2", "<-loopback>;127.0.0.1");
  ProxyPlan plan = system.Plan("");
  EXPECT_EQ(Show(plan.ChoicesFor(Url("http://localhost:8080/a"))), "user:2");
  EXPECT_EQ(Show(plan.ChoicesFor(Url("http://127.0.0.1:8080/a"))), "direct");

  FakeSystem broken;
  // "port" is no number, so the user's proxy cannot be used. The plan must stay with that source
  // and report an error, not slip on to the machine's valid proxy.
  broken.settings.User = Fixed("http=bad:port");
  broken.settings.Machine = Fixed("machine:4");
  ProxyPlan failed = broken.Plan("");
  EXPECT_EQ(failed.Source(), ProxySource::User);
  EXPECT_NE(failed.Error(), "");
}

TEST(ProxyPlan, AScriptRunsOncePerServerAndEveryPathOfItFollows) {
  CapturedLog log;
  FakeSystem system;
  system.settings.AutoConfigUrl = "http://127.0.0.1:9/proxy.pac";
  // The key includes the scheme and port, so port 82 and the https URL find no match and get the
  // fake's DIRECT.
  system.script = {{"http://localhost:81/", "PROXY 127.0.0.1:3128; DIRECT"}};
  ProxyPlan plan = system.Plan("");
  EXPECT_EQ(Show(plan.ChoicesFor(Url("http://localhost:81/list.txt"))), "127.0.0.1:3128, then direct");
  EXPECT_EQ(Show(plan.ChoicesFor(Url("http://localhost:81/objects/x"))), "127.0.0.1:3128, then direct");
  EXPECT_EQ(Show(plan.ChoicesFor(Url("http://localhost:82/mirror/x"))), "direct");
  EXPECT_EQ(Show(plan.ChoicesFor(Url("https://localhost:81/x"))), "direct");
  EXPECT_EQ(system.opens, 1);
  EXPECT_EQ(system.runs, 3);
  EXPECT_EQ(system.openedUrl, "http://127.0.0.1:9/proxy.pac");
  // One line for the source and one for each server. The second path on port 81 adds none.
  EXPECT_EQ(log.Messages("proxy"), (std::vector<std::string>{
                                       "Proxy source: PAC (script http://127.0.0.1:9/proxy.pac), then none",
                                       "Proxy for http://localhost:81: 127.0.0.1:3128, then direct (PAC)",
                                       "Proxy for http://localhost:82: direct (PAC)",
                                       "Proxy for https://localhost:81: direct (PAC)",
                                   }));
}

// A script that cannot be fetched and one whose answer names no usable proxy are handled alike:
// the plan moves to the next source and stays there.
TEST(ProxyPlan, AScriptThatFailsIsGivenUpOnceForTheNextSource) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> script;
    bool machine;
    const char* way;
    const char* reason;
  };
  const Case cases[] = {
      {"unreachable, machine next",
       {{"fail", "WinHttpGetProxyForUrl failed with error 12167"}},
       true,
       "machine:4",
       "WinHttpGetProxyForUrl failed with error 12167"},
      {"unreachable, nothing next", {{"fail", "no script"}}, false, "direct", "no script"},
      {"no usable answer",
       {{"http://", "SOCKS s:1080"}},
       true,
       "machine:4",
       "its answer \"SOCKS s:1080\" names no usable proxy"},
  };
  for (const auto& c : cases) {
    CapturedLog log;
    FakeSystem system;
    // The URL carries a user name and password, which the log line checked below must show as
    // "***@".
    system.settings.AutoConfigUrl = "http://user:pw@127.0.0.1:9/proxy.pac";
    if (c.machine) system.settings.Machine = Fixed("machine:4");
    system.script = c.script;
    ProxyPlan plan = system.Plan("");
    EXPECT_EQ(Show(plan.ChoicesFor(Url("http://files.corp/a"))), c.way) << c.what;
    EXPECT_EQ(Show(plan.ChoicesFor(Url("http://other.corp/a"))), c.way) << c.what;
    // The second server is a new one, yet the script must not run again for it.
    EXPECT_EQ(system.runs, 1) << c.what;
    EXPECT_EQ(plan.Source(), c.machine ? ProxySource::Machine : ProxySource::None) << c.what;
    const auto lines = log.Messages("proxy");
    // The source, the giving up, and one line for each of the two servers. The count is asserted
    // first because the next check reads index 1.
    ASSERT_EQ(lines.size(), 4u) << c.what;
    EXPECT_EQ(
        lines[1],
        std::string("The proxy configuration script http://***@127.0.0.1:9/proxy.pac cannot be used (") +
            c.reason + "): proxy source " + (c.machine ? "machine" : "none") +
            " for the rest of the run: " + (c.machine ? "machine:4, bypass \"<-loopback>\"" : "direct"))
        << c.what;
  }
}

// Automatic detection is often switched on where no script exists, so finding none must not log a
// warning. With a user proxy the log reads as if detection had not been set, and with no other
// source it stays empty.
TEST(ProxyPlan, DetectionThatFindsNoScriptIsNoFailure) {
  for (const bool user : {true, false}) {
    CapturedLog log;
    FakeSystem system;
    system.settings.AutoDetect = true;
    if (user) system.settings.User = Fixed("user:2");
    // The empty reason is what sets "nothing found" apart from a script that failed.
    system.script = {{"fail", ""}};
    ProxyPlan plan = system.Plan("");
    EXPECT_EQ(Show(plan.ChoicesFor(Url("http://files.corp/a"))), user ? "user:2" : "direct");
    EXPECT_EQ(Show(plan.ChoicesFor(Url("http://other.corp/a"))), user ? "user:2" : "direct");
    EXPECT_EQ(system.runs, 1);
    EXPECT_EQ(plan.Source(), user ? ProxySource::User : ProxySource::None);
    EXPECT_EQ(log.Messages("proxy"), user ? (std::vector<std::string>{
                                                "Proxy source: user: user:2, bypass \"<-loopback>\"",
                                                "Proxy for http://files.corp:80: user:2 (user)",
                                                "Proxy for http://other.corp:80: user:2 (user)",
                                            })
                                          : std::vector<std::string>{});
  }
  // Detection that finds a script names it once it has.
  CapturedLog log;
  FakeSystem found;
  // No script URL is set, so the log can name the script only as "automatic detection".
  found.settings.AutoDetect = true;
  found.script = {{"http://", "PROXY pac:3"}};
  ProxyPlan plan = found.Plan("");
  EXPECT_EQ(Show(plan.ChoicesFor(Url("http://files.corp/a"))), "pac:3");
  EXPECT_EQ(log.Messages("proxy"), (std::vector<std::string>{
                                       "Proxy source: PAC (automatic detection), then none",
                                       "Proxy for http://files.corp:80: pac:3 (PAC)",
                                   }));
}

TEST(ProxyPlan, TheLogNamesTheSourceAndEachServersWay) {
  CapturedLog log;
  FakeSystem system;
  // One proxy per scheme: http goes to web:80 and https to tls:3129, while hosts under .corp go
  // direct and are logged as a choice of the machine source.
  system.settings.Machine = Fixed("http=web:80;https=tls:3129", "*.corp");
  ProxyPlan plan = system.Plan("");
  plan.ChoicesFor(Url("http://files.example/a"));
  plan.ChoicesFor(Url("https://files.example/a"));
  plan.ChoicesFor(Url("http://files.corp/a"));
  // Same server as the first call, so it must add no line.
  plan.ChoicesFor(Url("http://files.example/b"));
  // The same system still has a machine proxy, but the explicit setting wins, and the new plan
  // logs its own source line and its own server line.
  ProxyPlan explicitPlan = system.Plan("127.0.0.1:3128");
  explicitPlan.ChoicesFor(Url("http://files.example/a"));
  EXPECT_EQ(log.Messages("proxy"),
            (std::vector<std::string>{
                "Proxy source: machine: http web:80, https tls:3129, bypass \"*.corp\"",
                "Proxy for http://files.example:80: web:80 (machine)",
                "Proxy for https://files.example:443: tls:3129 (machine)",
                "Proxy for http://files.corp:80: direct (machine)",
                "Proxy source: setting (PROXY): 127.0.0.1:3128",
                "Proxy for http://files.example:80: 127.0.0.1:3128 (setting)",
            }));
}

// A port nothing listens on.
int ClosedPort() {
  int port = 0;
  // Listening first yields a port number that could really be bound, and closing the socket again
  // makes a connection to it fail.
  const auto socket = test::loopback::Listen(port);
  test::loopback::Close(socket);
  return port;
}

TEST(ProxyPlan, TheConnectorTriesTheListInOrderPastProxiesItCannotReach) {
  // Declared before the server whose handler writes to it, so it is destroyed after that server.
  std::string seen;
  ScriptedServer proxy([&seen](ScriptedConnection& c) {
    seen = c.ReadRequest();
    c.Write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
  });
  FakeSystem system;
  system.settings.AutoConfigUrl = "http://127.0.0.1:9/proxy.pac";
  // Three entries: a proxy that cannot be reached, one that answers, and direct. The connector has
  // to get past the first and stop at the second.
  system.script = {{"http://localhost:", "PROXY 127.0.0.1:" + std::to_string(ClosedPort()) +
                                             "; PROXY 127.0.0.1:" + std::to_string(proxy.Port()) +
                                             "; DIRECT"}};
  Connector connector;
  connector.SetOptions({}, system.Plan(""));
  // Nothing listens at the target either, so the reply can have come only through the proxy.
  const ParsedUrl url = Url("http://localhost:" + std::to_string(ClosedPort()) + "/list.txt");
  const Route route = connector.RouteFor(url);
  // The first entry becomes the route's proxy and the other two its fallbacks. Absolute form means
  // the request line carries the whole URL, as a plain http request through a proxy needs.
  ASSERT_TRUE(route.Proxy);
  EXPECT_TRUE(route.AbsoluteForm);
  ASSERT_EQ(route.Fallbacks.size(), 2u);
  SocketStatus status;
  auto connection = connector.Open(url, route, 5s, 5s, status);
  ASSERT_TRUE(connection) << status.Text;
  const std::string request = "GET " + url.AbsoluteTarget() + " HTTP/1.1\r\nHost: x\r\n\r\n";
  ASSERT_TRUE(connection->Send(request.data(), request.size(), 5s).Ok());
  char buffer[256];
  std::size_t received = 0;
  ASSERT_TRUE(connection->Receive(buffer, sizeof buffer, received, 5s).Ok());
  // The handler stores the request before it writes its reply, so after the successful receive
  // above the text is there to check.
  EXPECT_EQ(seen.rfind("GET " + url.AbsoluteTarget(), 0), 0u) << seen;

  // A proxy that answers but refuses is not passed over.
  FakeSystem refusing;
  ScriptedServer deny([](ScriptedConnection& c) {
    c.ReadRequest();
    c.Write("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n");
  });
  refusing.settings.AutoConfigUrl = "http://127.0.0.1:9/proxy.pac";
  // An https URL makes the connector ask this proxy for a tunnel, and the proxy answers with 403.
  refusing.script = {{"https://", "PROXY 127.0.0.1:" + std::to_string(deny.Port()) + "; DIRECT"}};
  Connector strict;
  strict.SetOptions({}, refusing.Plan(""));
  const ParsedUrl secure = Url("https://localhost:" + std::to_string(ClosedPort()) + "/");
  const Route tunnel = strict.RouteFor(secure);
  ASSERT_EQ(tunnel.Fallbacks.size(), 1u);
  // Without TLS in the build, opening an https URL could fail for a reason that has nothing to do
  // with the proxy.
  if (TlsAvailable()) {
    SocketStatus refused;
    EXPECT_FALSE(strict.Open(secure, tunnel, 5s, 5s, refused));
    // Nothing listens at the target, so a direct attempt would fail as well. It is the kind of
    // error that shows the proxy's refusal was final.
    EXPECT_EQ(refused.Error, HttpError::Proxy) << refused.Text;
  }
}

}  // namespace
}  // namespace vx::net
