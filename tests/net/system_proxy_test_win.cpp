// The user's proxy settings read from the real registry (Wine's, under
// HKEY_CURRENT_USER), and the client following them by default.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "net/http_client.h"
#include "net/system_proxy.h"
#include "support/scripted_server.h"

namespace vx::net {
namespace {

using test::ScriptedConnection;
using test::ScriptedServer;

constexpr char kKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

// A registry value as found, type and raw bytes together, so that it can be written back exactly
// whatever kind it was.
struct Value {
  DWORD Type = 0;
  std::vector<BYTE> Data;
};

// Asks twice: a null buffer first yields the type and size, and the second call fills a buffer of
// that size. A missing value or a failed call gives nullopt, which TearDown takes as "was not
// there".
std::optional<Value> Read(HKEY key, const char* name) {
  DWORD type = 0;
  DWORD size = 0;
  if (::RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return std::nullopt;
  Value v{type, std::vector<BYTE>(size)};
  if (::RegQueryValueExA(key, name, nullptr, &type, v.Data.data(), &size) != ERROR_SUCCESS)
    return std::nullopt;
  v.Data.resize(size);
  return v;
}

// Sets the three values for one test and puts the user's own back after it.
class SystemProxySettings : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key_,
                                nullptr),
              ERROR_SUCCESS);
    // saved_ runs parallel to kNames: entry i belongs to name i, and nullopt marks a value the
    // user did not have.
    for (const char* name : kNames) saved_.push_back(Read(key_, name));
  }
  void TearDown() override {
    // Runs over saved_, not kNames: when SetUp fails to open the key, saved_ is empty and no value
    // is written or deleted.
    for (std::size_t i = 0; i < saved_.size(); ++i) {
      if (saved_[i])
        ::RegSetValueExA(key_, kNames[i], 0, saved_[i]->Type, saved_[i]->Data.data(),
                         static_cast<DWORD>(saved_[i]->Data.size()));
      else
        ::RegDeleteValueA(key_, kNames[i]);
    }
    ::RegCloseKey(key_);
  }

  // nullopt removes the value.
  void Set(std::optional<DWORD> enable, std::optional<std::string> server,
           std::optional<std::string> bypass) {
    // Tests presence, not the number: an enable of 0 is still written as a DWORD, and nullopt
    // deletes the value.
    if (enable)
      ::RegSetValueExA(key_, "ProxyEnable", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&*enable),
                       sizeof(DWORD));
    else
      ::RegDeleteValueA(key_, "ProxyEnable");
    SetText("ProxyServer", server);
    SetText("ProxyOverride", bypass);
  }
  void SetText(const char* name, const std::optional<std::string>& text) {
    // An empty string counts as present and is stored as one null byte; the + 1 includes the
    // terminator that REG_SZ data should carry.
    if (text)
      ::RegSetValueExA(key_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text->c_str()),
                       static_cast<DWORD>(text->size() + 1));
    else
      ::RegDeleteValueA(key_, name);
  }

  static constexpr const char* kNames[] = {"ProxyEnable", "ProxyServer", "ProxyOverride"};
  HKEY key_ = nullptr;
  std::vector<std::optional<Value>> saved_;
};

std::string Show(const std::optional<ProxyServer>& server) { return server ? server->Authority() : "direct"; }

TEST_F(SystemProxySettings, AreReadFromTheUsersInternetSettings) {
  struct Case {
    std::optional<DWORD> enable;
    std::optional<std::string> server;
    std::optional<std::string> bypass;
    const char* http;
    const char* https;
  };
  // One plain address serves both schemes, while a per-scheme list gives http and https their own
  // and its ftp entry shows up in neither. A switch that is 0 or missing, or a missing server,
  // means direct.
  const Case cases[] = {
      {1, "proxy.corp:8080", "<local>;*.corp", "proxy.corp:8080", "proxy.corp:8080"},
      {0, "proxy.corp:8080", "", "direct", "direct"},
      {std::nullopt, "proxy.corp:8080", "", "direct", "direct"},
      {1, std::nullopt, "<local>", "direct", "direct"},
      {1, "http=web.corp:80;https=tls.corp:3129;ftp=files:21", std::nullopt, "web.corp:80", "tls.corp:3129"},
  };
  for (const auto& c : cases) {
    Set(c.enable, c.server, c.bypass);
    const ProxyConfig config = ReadSystemProxy();
    EXPECT_EQ(config.Error, "");
    EXPECT_EQ(Show(config.Http), c.http) << c.server.value_or("(none)");
    EXPECT_EQ(Show(config.Https), c.https) << c.server.value_or("(none)");
    // The bypass list is compared when an http proxy came out; a missing ProxyOverride must then
    // read as empty, as in the last row.
    if (config.Http) {
      EXPECT_EQ(config.Bypass, c.bypass.value_or(""));
    }
  }
  // Some tools store the switch as four raw bytes.
  Set(std::nullopt, "proxy.corp:8080", "");
  // The little-endian bytes of the DWORD 1.
  const BYTE on[4] = {1, 0, 0, 0};
  ::RegSetValueExA(key_, "ProxyEnable", 0, REG_BINARY, on, sizeof on);
  EXPECT_EQ(Show(ReadSystemProxy().Http), "proxy.corp:8080");
}

TEST_F(SystemProxySettings, TheClientFollowsThemUnlessToldNone) {
  // The two servers differ in the body they send, so the body received tells which of them served
  // the request.
  ScriptedServer origin([](ScriptedConnection& c) {
    while (!c.ReadRequest().empty()) c.Write("HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\norigin");
  });
  ScriptedServer proxy([](ScriptedConnection& c) {
    while (!c.ReadRequest().empty()) c.Write("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nproxy");
  });
  struct Sink : BodySink {
    std::string data;
    bool Write(const char* d, std::size_t n) override {
      data.append(d, n);
      return true;
    }
  };
  const std::string proxyAddress = "127.0.0.1:" + std::to_string(proxy.Port());
  struct Case {
    const char* bypass;
    const char* setting;  // the PROXY option
    const char* servedBy;
  };
  const Case cases[] = {
      {"<-loopback>", "", "proxy"},
      // Windows sends loopback hosts direct unless told otherwise.
      {"", "", "origin"},
      {"<-loopback>;127.0.0.*", "", "origin"},
      {"<-loopback>", "none", "origin"},
  };
  for (const auto& c : cases) {
    Set(1, proxyAddress, c.bypass);
    // A new client per row, made after Set, so no settings or connection kept from the row before
    // can decide this one.
    HttpClient client;
    NetworkOptions options;
    options.Proxy = c.setting;
    client.SetNetworkOptions(options);
    Sink sink;
    const HttpResult r = client.Get(origin.Url("file.bin"), sink);
    ASSERT_TRUE(r.Ok()) << r.Text;
    EXPECT_EQ(sink.data, c.servedBy) << "bypass [" << c.bypass << "] PROXY=" << c.setting;
  }
  ASSERT_FALSE(proxy.Requests().empty());
  // A request sent to a proxy names the full URL in its request line, where a direct one carries
  // just the path. Requests()[0] comes from the first row, the one row served by the proxy.
  const std::string requestLine = "GET " + origin.Url("file.bin") + " HTTP/1.1\r\n";
  EXPECT_EQ(proxy.Requests()[0].substr(0, requestLine.size()), requestLine);
}

}  // namespace
}  // namespace vx::net
