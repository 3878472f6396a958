// Which proxy carries a request: the PROXY setting, the system settings in
// their Windows form, and the bypass list.
#include "net/proxy.h"

#include <gtest/gtest.h>

#include <string>

namespace vx::net {
namespace {

// Folds an absent server into the word "direct", so one string comparison covers both outcomes. A
// present server shows as host:port, with the brackets of an IPv6 host kept, as in "[::1]:3128".
std::string Show(const std::optional<ProxyServer>& server) { return server ? server->Authority() : "direct"; }

TEST(ProxySetting, EmptyMeansSystemNoneMeansDirectElseOneServerForAll) {
  struct Case {
    const char* value;
    // True when the setting yields no config at all, which leaves the choice to the system
    // settings; the http column is then not compared.
    bool system;
    const char* http;  // "direct", "host:port" or "error"
  };
  // The port rows stand at the edges: 65535 is accepted, 0 and 65536 are not. A missing port
  // becomes 80, but a colon with nothing after it is an error. Outer blanks and the case of "none"
  // do not matter, while the host keeps its case.
  const Case cases[] = {
      {"", true, ""},
      {"  \t", true, ""},
      {"none", false, "direct"},
      {" NONE ", false, "direct"},
      {"proxy.corp:8080", false, "proxy.corp:8080"},
      {"http://proxy.corp:3128/", false, "proxy.corp:3128"},
      {"HTTP://Proxy.Corp:3128", false, "Proxy.Corp:3128"},
      {"proxy.corp", false, "proxy.corp:80"},
      {"[::1]:3128", false, "[::1]:3128"},
      {"10.0.0.1:65535", false, "10.0.0.1:65535"},
      {"proxy.corp:0", false, "error"},
      {"proxy.corp:65536", false, "error"},
      {"proxy.corp:80x", false, "error"},
      {"proxy.corp:", false, "error"},
      {":8080", false, "error"},
      {"https://proxy.corp:443", false, "error"},
      {"user:pw@proxy.corp:80", false, "error"},
      {"proxy corp:80", false, "error"},
      {"proxy.corp:80/path", false, "error"},
  };
  for (const auto& c : cases) {
    const auto config = ProxyConfigFromSetting(c.value);
    ASSERT_EQ(!config.has_value(), c.system) << "[" << c.value << "]";
    // Must come before the checks below, which dereference config: here it holds no value.
    if (c.system) continue;
    if (std::string(c.http) == "error") {
      // The error has to quote the setting exactly as it was written.
      EXPECT_NE(config->Error.find(c.value), std::string::npos) << "[" << c.value << "] " << config->Error;
      continue;
    }
    EXPECT_EQ(config->Error, "") << c.value;
    EXPECT_EQ(Show(config->Http), c.http) << c.value;
    // Holds for "none" as well, since two empty optionals compare equal.
    EXPECT_EQ(config->Http, config->Https) << c.value;
    EXPECT_EQ(config->Bypass, "") << c.value;
    EXPECT_FALSE(config->BypassLoopback) << c.value;
  }
}

TEST(ProxySetting, WindowsFormPerSchemeOrOneForAll) {
  struct Case {
    bool enabled;
    const char* server;
    const char* bypass;
    const char* http;
    const char* https;
    // Expected BypassLoopback: on by default with a system proxy, off once the list holds
    // <-loopback>.
    bool loopbackDirect;
  };
  const Case cases[] = {
      {false, "proxy:8080", "", "direct", "direct", false},
      {true, "", "", "direct", "direct", false},
      {true, "proxy:8080", "", "proxy:8080", "proxy:8080", true},
      {true, "proxy:8080", "<local>;<-loopback>", "proxy:8080", "proxy:8080", false},
      {true, "http=web:80;https=secure:443;ftp=files:21", "", "web:80", "secure:443", true},
      {true, "HTTP=web:81; HTTPS=secure:444", "", "web:81", "secure:444", true},
      {true, "http=http://web:82", "", "web:82", "direct", true},
      {true, "https=secure:443;socks=sock:1080", "", "direct", "secure:443", true},
      {true, "ftp=files:21", "", "direct", "direct", true},
  };
  for (const auto& c : cases) {
    const ProxyConfig config = ProxyConfigFromWindows(c.enabled, c.server, c.bypass);
    EXPECT_EQ(config.Error, "") << c.server;
    EXPECT_EQ(Show(config.Http), c.http) << c.server;
    EXPECT_EQ(Show(config.Https), c.https) << c.server;
    // With no server for either scheme there is nothing to bypass, so the last column of such rows
    // is not compared.
    if (config.Http || config.Https) {
      EXPECT_EQ(config.BypassLoopback, c.loopbackDirect) << c.server << " / " << c.bypass;
      EXPECT_EQ(config.Bypass, c.bypass);
    }
  }
  // A server the client cannot use is an error, never a silent direct route.
  for (const char* bad : {"proxy:99999", "http=web:x;https=secure:443", "https=", "pro xy:80"}) {
    // One bad entry spoils the whole setting, even beside a usable https entry. "https=" fails
    // too, although an entirely empty server text means direct.
    const ProxyConfig config = ProxyConfigFromWindows(true, bad, "");
    EXPECT_NE(config.Error, "") << bad;
  }
}

TEST(ProxyBypass, MatchesAsWindowsDoes) {
  struct Case {
    const char* list;
    const char* url;
    bool bypassed;
  };
  const Case cases[] = {
      {"<local>", "http://intranet/a", true},
      {"<local>", "http://INTRANET:8080/a", true},
      {"<local>", "http://intranet.corp/a", false},
      {"<local>", "http://10.0.0.1/a", false},
      {"<local>", "http://[fe80::1]/a", false},
      {"*.corp.example", "http://files.corp.example/a", true},
      {"*.corp.example", "https://FILES.Corp.Example/a", true},
      {"*.corp.example", "http://corp.example/a", false},
      {"*.corp.example", "http://files.corp.example.evil/a", false},
      {"corp.example", "http://files.corp.example/a", false},
      {"10.*", "http://10.1.2.3/a", true},
      {"10.*", "http://110.1.2.3/a", false},
      {"*example*", "http://myexample.org/a", true},
      {"192.168.*.1*", "http://192.168.7.15/a", true},
      {"192.168.*.1*", "http://192.168.7.25/a", false},
      {"server:8080", "http://server:8080/a", true},
      {"server:8080", "http://server/a", false},
      {"https://secure.corp", "https://secure.corp/a", true},
      {"https://secure.corp", "http://secure.corp/a", false},
      {"http://*.corp/", "http://a.corp/x", true},
      {"fe80::1", "http://[fe80::1]/a", true},
      {"[fe80::1]:81", "http://[fe80::1]:81/a", true},
      {"[fe80::1]:81", "http://[fe80::1]/a", false},
      {"a.example; b.example ,c.example\td.example", "http://c.example/", true},
      {"a.example;;;b.example", "http://b.example/", true},
      {";  ;", "http://b.example/", false},
      {"", "http://b.example/", false},
      {"*", "http://anything.at.all/", true},
      {"<-loopback>", "http://localhost/", false},
      // A hostile pattern against a long name ends at once.
      {"*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b",
       "http://aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa/", false},
  };
  for (const auto& c : cases) {
    const auto read = ParseUrl(c.url);
    // Ends the test before Value() is taken from a failed parse.
    ASSERT_TRUE(read.Ok()) << c.url;
    const ParsedUrl& url = read.Value();
    EXPECT_EQ(BypassListMatches(c.list, url), c.bypassed) << "[" << c.list << "] " << c.url;
  }
}

TEST(ProxyBypass, SystemProxySkipsLoopbackUnlessTheListSaysOtherwise) {
  struct Case {
    const char* url;
    // Whether the host is loopback, whatever the port or scheme. Starting with "127." is not
    // enough: 127.example is an ordinary name and goes through the proxy.
    bool loopback;
  };
  const Case cases[] = {
      {"http://localhost:8080/a", true}, {"http://LocalHost/a", true},       {"http://127.0.0.1/a", true},
      {"http://127.1.2.3/a", true},      {"http://[::1]:80/a", true},        {"https://127.0.0.1/a", true},
      {"http://127.example/a", false},   {"http://localhost.corp/a", false}, {"http://10.0.0.1/a", false},
  };
  // The three configs name the same server and differ in how they treat loopback, so a differing
  // route in the loop comes from that alone.
  const ProxyConfig implicit = ProxyConfigFromWindows(true, "proxy:3128", "");
  const ProxyConfig everything = ProxyConfigFromWindows(true, "proxy:3128", "<-loopback>");
  const ProxyConfig explicitSetting = *ProxyConfigFromSetting("proxy:3128");
  for (const auto& c : cases) {
    const auto read = ParseUrl(c.url);
    ASSERT_TRUE(read.Ok()) << c.url;
    const ParsedUrl& url = read.Value();
    EXPECT_EQ(Show(ProxyFor(implicit, url)), c.loopback ? "direct" : "proxy:3128") << c.url;
    EXPECT_EQ(Show(ProxyFor(everything, url)), "proxy:3128") << c.url;
    // The PROXY setting names the proxy for everything.
    EXPECT_EQ(Show(ProxyFor(explicitSetting, url)), "proxy:3128") << c.url;
  }
  // Scheme and bypass list both decide: http to files.example uses web:80, https has no server and
  // goes direct, and files.corp goes direct because *.corp matches it.
  const ProxyConfig perScheme = ProxyConfigFromWindows(true, "http=web:80", "*.corp");
  EXPECT_EQ(Show(ProxyFor(perScheme, ParseUrl("http://files.example/a").Value())), "web:80");
  EXPECT_EQ(Show(ProxyFor(perScheme, ParseUrl("https://files.example/a").Value())), "direct");
  EXPECT_EQ(Show(ProxyFor(perScheme, ParseUrl("http://files.corp/a").Value())), "direct");
}

}  // namespace
}  // namespace vx::net
