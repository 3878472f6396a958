// The proxy settings as WinHTTP reports them, under Wine's real WinHTTP: the
// machine's proxy as WinHttpSetDefaultProxyConfiguration stores it, the
// user's settings in their binary DefaultConnectionSettings form, and a
// configuration script served from loopback deciding per server.
#include <windows.h>
#include <winhttp.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "net/proxy_plan.h"
#include "net/system_proxy.h"
#include "support/scripted_server.h"

namespace vx::net {
namespace {

using test::ScriptedConnection;
using test::ScriptedServer;

constexpr char kConnections[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";
constexpr char kValue[] = "DefaultConnectionSettings";

std::string Show(const std::optional<ProxyServer>& server) { return server ? server->Authority() : "direct"; }

void PutDword(std::vector<BYTE>& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<BYTE>(value >> (8 * i)));
}
void PutText(std::vector<BYTE>& out, const std::string& text) {
  PutDword(out, static_cast<std::uint32_t>(text.size()));
  out.insert(out.end(), text.begin(), text.end());
}

// The user's settings in the form the Internet options store them:
// version, counter, flags (1 direct, 2 proxy, 4 script, 8 detect), then the
// proxy, the bypass list and the script URL, each after its length.
std::vector<BYTE> ConnectionSettings(std::uint32_t flags, const std::string& proxy, const std::string& bypass,
                                     const std::string& script) {
  std::vector<BYTE> out;
  PutDword(out, 0x46);
  PutDword(out, 1);
  PutDword(out, flags);
  PutText(out, proxy);
  PutText(out, bypass);
  PutText(out, script);
  out.resize(out.size() + 32, 0);
  return out;
}

// Sets the machine's proxy and the user's binary settings for one test, and
// puts both back (to none) after it. Wine falls back to the Unix proxy
// variables when nothing is set: they are cleared for the process.
class WinHttpProxySettings : public ::testing::Test {
 protected:
  void SetUp() override {
    ::SetEnvironmentVariableA("http_proxy", nullptr);
    ::SetEnvironmentVariableA("https_proxy", nullptr);
    ::SetEnvironmentVariableA("no_proxy", nullptr);
    ASSERT_EQ(::RegCreateKeyExA(HKEY_CURRENT_USER, kConnections, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr,
                                &key_, nullptr),
              ERROR_SUCCESS);
    SetUser(ConnectionSettings(1, "", "", ""));
    SetMachine(nullptr, nullptr);
  }
  void TearDown() override {
    ::RegDeleteValueA(key_, kValue);
    ::RegCloseKey(key_);
    SetMachine(nullptr, nullptr);
  }
  void SetUser(const std::vector<BYTE>& data) {
    ASSERT_EQ(::RegSetValueExA(key_, kValue, 0, REG_BINARY, data.data(), static_cast<DWORD>(data.size())),
              ERROR_SUCCESS);
  }
  static void SetMachine(const wchar_t* proxy, const wchar_t* bypass) {
    WINHTTP_PROXY_INFO info = {};
    info.dwAccessType = proxy ? WINHTTP_ACCESS_TYPE_NAMED_PROXY : WINHTTP_ACCESS_TYPE_NO_PROXY;
    info.lpszProxy = const_cast<wchar_t*>(proxy);
    info.lpszProxyBypass = const_cast<wchar_t*>(bypass);
    ASSERT_TRUE(::WinHttpSetDefaultProxyConfiguration(&info));
  }
  HKEY key_ = nullptr;
};

TEST_F(WinHttpProxySettings, TheMachineAndTheUserAreReadThroughWinHttp) {
  SetMachine(L"machine.corp:8080", L"<local>");
  SystemProxySettings read = ReadSystemProxySettings();
  EXPECT_EQ(read.Problem, "");
  EXPECT_EQ(Show(read.Machine.Http), "machine.corp:8080");
  EXPECT_EQ(Show(read.User.Http), "direct");
  EXPECT_EQ(read.AutoConfigUrl, "");
  EXPECT_EQ(ProxyPlan("").Source(), ProxySource::Machine);

  SetUser(ConnectionSettings(3, "user.corp:3128", "<-loopback>;127.0.0.1", ""));
  read = ReadSystemProxySettings();
  EXPECT_EQ(Show(read.User.Http), "user.corp:3128");
  EXPECT_EQ(read.User.Bypass, "<-loopback>;127.0.0.1");
  ProxyPlan plan("");
  EXPECT_EQ(plan.Source(), ProxySource::User);
  EXPECT_EQ(Show(plan.ChoicesFor(ParseUrl("http://localhost:8080/a").Value()).front()), "user.corp:3128");
  EXPECT_EQ(Show(plan.ChoicesFor(ParseUrl("http://127.0.0.1:8080/a").Value()).front()), "direct");

  SetUser(ConnectionSettings(5, "", "", "http://127.0.0.1:9/proxy.pac"));
  read = ReadSystemProxySettings();
  EXPECT_EQ(read.AutoConfigUrl, "http://127.0.0.1:9/proxy.pac");
}

TEST_F(WinHttpProxySettings, AScriptServedFromLoopbackDecidesPerServer) {
  ScriptedServer pac([](ScriptedConnection& c) {
    const std::string script =
        "function FindProxyForURL(url, host) {\n"
        "  if (shExpMatch(url, \"http://localhost:81/*\")) return \"PROXY 127.0.0.1:3128; DIRECT\";\n"
        "  return \"DIRECT\";\n"
        "}\n";
    for (std::string request = c.ReadRequest(); !request.empty(); request = c.ReadRequest()) {
      if (request.find("GET /proxy.pac ") != 0) {
        const std::string page = "<html><body>404 Not Found</body></html>";
        c.Write("HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\nContent-Length: " +
                std::to_string(page.size()) + "\r\n\r\n" + page);
        continue;
      }
      c.Write("HTTP/1.1 200 OK\r\nContent-Type: application/x-ns-proxy-autoconfig\r\nContent-Length: " +
              std::to_string(script.size()) + "\r\n\r\n" + script);
    }
  });
  SetMachine(L"127.0.0.1:3129", L"");
  SetUser(ConnectionSettings(5, "", "", pac.Url("proxy.pac")));
  ProxyPlan plan("");
  EXPECT_EQ(plan.Source(), ProxySource::Pac);
  EXPECT_EQ(Show(plan.ChoicesFor(ParseUrl("http://localhost:81/list.txt").Value()).front()),
            "127.0.0.1:3128");
  EXPECT_EQ(Show(plan.ChoicesFor(ParseUrl("http://localhost:82/list.txt").Value()).front()), "direct");
  EXPECT_EQ(plan.Source(), ProxySource::Pac);
  // A script that cannot be fetched is shown in a fresh process by the
  // whole-program test: Wine keeps what the first script answered here.
}

}  // namespace
}  // namespace vx::net
