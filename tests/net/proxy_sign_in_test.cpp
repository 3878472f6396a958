/*
 * Runs the sign-in a proxy demands with a 407, using a scripted package in place of the system's.
 * The handshake object is first fed replies by hand, one after another, and must say whether to
 * send again, with which header, or why it gave up. Then the HTTP client and the tunnel code go
 * through the same steps against a loopback proxy, where the rounds have to stay on one
 * connection. Last comes the rule about which proxies may be sent a token at all. Tokens spell out
 * their scheme, their number and the challenge they answer, so both the tests and the proxy can
 * tell which step was reached.
 */
#include "net/proxy_sign_in.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/client_state.h"
#include "net/connector.h"
#include "net/http_client.h"
#include "net/proxy_plan.h"
#include "net/system_proxy.h"
#include "support/scripted_server.h"
#include "support/string_sink.h"
#include "sys/base64.h"

namespace vx::net {
namespace {

// A scripted security package: its tokens are "<scheme>-<n>:<challenge>",
// and it completes after `rounds` tokens.
class ScriptedSource final : public SignInSource {
 public:
  // Number of the token that completes the sign-in: 1 finishes at once, and 99 in effect never
  // does.
  int rounds = 2;
  std::vector<std::string> refusedSchemes;  // Start fails for these
  bool failSecondStep = false;
  std::vector<std::string> started;
  std::vector<std::string> challengesSeen;

  // The attempt is noted before it may be refused, so the list also shows schemes that gave way to
  // the next. A null result with an error text means the system has no such package.
  std::unique_ptr<SignInTokens> Start(const std::string& scheme, const std::string& proxyHost,
                                      std::string& error) override {
    started.push_back(scheme + "@" + proxyHost);
    for (const std::string& refused : refusedSchemes) {
      if (refused == scheme) {
        error = "no package " + scheme;
        return nullptr;
      }
    }
    // The token object keeps a reference to this source for its settings and its log, so the
    // source must outlive it.
    return std::make_unique<Tokens>(*this, scheme);
  }
  std::string Identity() const override { return "Credential Manager VxUpdate:proxy:proxy.test"; }

 private:
  class Tokens final : public SignInTokens {
   public:
    Tokens(ScriptedSource& source, std::string scheme) : source_(source), scheme_(std::move(scheme)) {}
    // The first call has no challenge to answer and gives "NTLM-1:". With the proxy's decoded
    // "CHALLENGE" the second gives "NTLM-2:CHALLENGE".
    Step Next(std::string_view challenge) override {
      source_.challengesSeen.emplace_back(challenge);
      ++n_;
      // Only the second step can fail, so the first token still goes out and the failure comes in
      // answer to the proxy's own token.
      if (n_ == 2 && source_.failSecondStep) return {false, {}, false, "InitializeSecurityContext failed"};
      return {
          true, scheme_ + "-" + std::to_string(n_) + ":" + std::string(challenge), n_ == source_.rounds, {}};
    }

   private:
    ScriptedSource& source_;
    std::string scheme_;
    int n_ = 0;
  };
};

// Builds the whole header line without a line end. The package deals in raw tokens, and base64 is
// applied only for the wire.
std::string Header(const std::string& scheme, const std::string& token) {
  return "Proxy-Authorization: " + scheme + " " + EncodeBase64(token);
}

// One reply of the proxy, and what the handshake must do with it.
struct Reply {
  int status = 0;
  std::vector<std::string> challenges = {};
  std::string header = {};   // the Proxy-Authorization to send again with; "" for none
  std::string failure = {};  // the WARN line; "" for none
  // Set for the reply that ends a sign-in with something other than 407. A 403 counts too: the
  // proxy accepted the user and refused the request.
  bool accepted = false;
};

// The replies go to one handshake object in order, so each row depends on the state the earlier
// ones left.
struct Case {
  const char* what;
  std::vector<Reply> replies;
  int rounds = 2;
  std::vector<std::string> refusedSchemes = {};
  bool failSecondStep = false;
};

// Ends the failure lines of sign-ins that went to the package, naming whose credentials were used.
// Lines for Basic, or for schemes this program does not take, go without it.
const std::string kAs = "; identity: Credential Manager VxUpdate:proxy:proxy.test";

TEST(ProxySignIn, RunsTheHandshakeRoundByRound) {
  const std::string challenge = EncodeBase64("CHALLENGE");
  const std::string negotiateChallenge = "Negotiate " + challenge;
  const std::string ntlmChallenge = "NTLM " + challenge;
  // A 407 means different things by position. After a token, one with a challenge asks for the
  // next round, while a bare scheme is a refusal. With rounds at 99 the package never finishes, so
  // four tokens are sent and the fifth 407 ends it.
  const Case cases[] = {
      {"NTLM: two tokens, then the proxy's answer",
       {{407, {"NTLM", "Basic realm=\"x\""}, Header("NTLM", "NTLM-1:")},
        {407, {ntlmChallenge}, Header("NTLM", "NTLM-2:CHALLENGE")},
        {200, {}, "", "", true}}},
      {"Negotiate is preferred, in any case, offered in one header",
       {{407, {"ntlm, negotiate"}, Header("Negotiate", "Negotiate-1:")},
        {407, {"NEGOTIATE " + challenge}, Header("Negotiate", "Negotiate-2:CHALLENGE")},
        {403, {}, "", "", true}}},
      {"Negotiate done in one token",
       {{407, {"Negotiate"}, Header("Negotiate", "Negotiate-1:")}, {200, {}, "", "", true}},
       1},
      {"a scheme the system lacks gives way to the next",
       {{407, {"Negotiate", "NTLM"}, Header("NTLM", "NTLM-1:")}},
       2,
       {"Negotiate"}},
      {"Basic over a plain connection is refused",
       {{407,
         {"Basic realm=\"corp\""},
         "",
         "proxy sign-in Basic refused: 407 (the proxy is reached without TLS, so Basic would show it the "
         "password)"}}},
      {"a second 407 after the last token is a refusal",
       {{407, {"NTLM"}, Header("NTLM", "NTLM-1:")},
        {407, {ntlmChallenge}, Header("NTLM", "NTLM-2:CHALLENGE")},
        {407, {"NTLM", "Basic realm=\"x\""}, "", "proxy sign-in NTLM refused: 407" + kAs}}},
      {"a bare scheme in answer to a token is a refusal",
       {{407, {"NTLM"}, Header("NTLM", "NTLM-1:")},
        {407, {"NTLM"}, "", "proxy sign-in NTLM refused: 407" + kAs}}},
      {"a proxy that never stops asking",
       {{407, {"Negotiate"}, Header("Negotiate", "Negotiate-1:")},
        {407, {negotiateChallenge}, Header("Negotiate", "Negotiate-2:CHALLENGE")},
        {407, {negotiateChallenge}, Header("Negotiate", "Negotiate-3:CHALLENGE")},
        {407, {negotiateChallenge}, Header("Negotiate", "Negotiate-4:CHALLENGE")},
        {407,
         {negotiateChallenge},
         "",
         "proxy sign-in Negotiate refused: 407 (still asking after 4 rounds)" + kAs}},
       99},
      {"a token that is not base64",
       {{407, {"NTLM"}, Header("NTLM", "NTLM-1:")},
        {407, {"NTLM *not-base64*"}, "", "proxy sign-in NTLM refused: 407 (its token is not base64)" + kAs}}},
      {"the package fails on the proxy's token",
       {{407, {"NTLM"}, Header("NTLM", "NTLM-1:")},
        {407,
         {ntlmChallenge},
         "",
         "proxy sign-in NTLM failed: 407 (InitializeSecurityContext failed)" + kAs}},
       2,
       {},
       true},
      {"no package at all",
       {{407, {"Negotiate, NTLM"}, "", "proxy sign-in NTLM failed: 407 (no package NTLM)" + kAs}},
       2,
       {"Negotiate", "NTLM"}},
      {"no scheme this program takes",
       {{407,
         {"Digest realm=\"x\", nonce=\"1\"", "Bearer"},
         "",
         "proxy sign-in not possible: 407 (schemes offered: Digest, Bearer)"}}},
      {"garbage",
       {{407,
         {"\x01\x02 ,=,\"", std::string()},
         "",
         "proxy sign-in not possible: 407 (schemes offered: none)"}}},
      {"a reply without a 407 needs no sign-in", {{200, {}, "", "", false}, {404, {}, "", "", false}}},
      {"a refused sign-in stays refused on the connection",
       {{407,
         {"Basic realm=\"x\""},
         "",
         "proxy sign-in Basic refused: 407 (the proxy is reached without TLS, so "
         "Basic would show it the password)"},
        {407, {"NTLM"}, "", ""}}},
      {"a proxy that forgets a signed-in connection is answered again",
       {{407, {"NTLM"}, Header("NTLM", "NTLM-1:")},
        {407, {ntlmChallenge}, Header("NTLM", "NTLM-2:CHALLENGE")},
        {200, {}, "", "", true},
        {407, {"NTLM"}, Header("NTLM", "NTLM-1:")}}},
  };
  for (const Case& c : cases) {
    ScriptedSource source;
    source.rounds = c.rounds;
    source.refusedSchemes = c.refusedSchemes;
    source.failSecondStep = c.failSecondStep;
    // Made anew for each case, because a refusal lasts as long as the object does.
    ProxySignIn signIn(&source, "proxy.test");
    int step = 0;
    for (const Reply& reply : c.replies) {
      // The views point into the case's own strings, which stay in place during the call.
      const ProxySignIn::Action action = signIn.OnReply(
          reply.status, std::vector<std::string_view>(reply.challenges.begin(), reply.challenges.end()));
      const std::string where = std::string(c.what) + ", reply " + std::to_string(++step);
      // A retry and a header go together: the one must not come without the other.
      EXPECT_EQ(action.Retry, !reply.header.empty()) << where;
      EXPECT_EQ(action.Header, reply.header) << where;
      // The warning is given once. After Basic was refused, a later 407 offering NTLM brings
      // neither a retry nor a second line.
      EXPECT_EQ(action.Failure, reply.failure) << where;
      EXPECT_EQ(action.Accepted, reply.accepted) << where;
    }
  }
}

TEST(ProxySignIn, AsksThePackageForTheProxyItTalksTo) {
  ScriptedSource source;
  source.refusedSchemes = {"Negotiate"};
  ProxySignIn signIn(&source, "10.1.2.3");
  // A single reply is enough for both attempts: Negotiate is refused by the source, and NTLM is
  // started within the same call.
  signIn.OnReply(407, {"Negotiate", "NTLM"});
  // The host is passed on exactly as given, here as an address, since the package needs it to name
  // the server it signs in to.
  EXPECT_EQ(source.started, (std::vector<std::string>{"Negotiate@10.1.2.3", "NTLM@10.1.2.3"}));
  EXPECT_EQ(signIn.Scheme(), "NTLM");
  EXPECT_EQ(signIn.Identity(), "Credential Manager VxUpdate:proxy:proxy.test");
}

TEST(ProxySignIn, WithoutASourceEveryAskStands) {
  // A null source is allowed. A 407 then ends in a failure line without an identity, because there
  // is none to name.
  ProxySignIn signIn(nullptr, "proxy.test");
  const ProxySignIn::Action action = signIn.OnReply(407, {"NTLM"});
  EXPECT_FALSE(action.Retry);
  EXPECT_EQ(action.Failure, "proxy sign-in NTLM failed: 407 (no sign-in available in this build)");
}

// A proxy that signs in with the scripted package's tokens: a 407 with a
// body to every step but the last, all on one connection.
test::ScriptedServer::Handler SigningProxy(std::string okReply) {
  // The reply is copied into the handler, which is used long after this function has returned.
  return [okReply](test::ScriptedConnection& c) {
    // An empty request means the client has closed the connection.
    for (std::string request; !(request = c.ReadRequest()).empty();) {
      std::string reply;
      // The proxy keeps no state between requests: the token alone decides the step, and whatever
      // is not one of the two NTLM tokens, a Negotiate token included, gets the opening 407.
      if (request.find("Proxy-Authorization: NTLM " + EncodeBase64("NTLM-2:CHALLENGE") + "\r\n") !=
          std::string::npos) {
        reply = okReply;
      } else if (request.find("Proxy-Authorization: NTLM " + EncodeBase64("NTLM-1:") + "\r\n") !=
                 std::string::npos) {
        // The body is 12 bytes by Content-Length, and the one below is chunked. The client has to
        // read either to its end, or the rest would be taken for the start of the next reply.
        reply = "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: NTLM " +
                EncodeBase64("CHALLENGE") + "\r\nContent-Length: 12\r\n\r\nsign in now!";
      } else {
        reply =
            "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Negotiate\r\n"
            "Proxy-Authenticate: NTLM\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nlogin\r\n0\r\n\r\n";
      }
      if (!c.Write(reply)) return;
    }
  };
}

TEST(ProxySignIn, APlainRequestSignsInOnItsConnection) {
  test::ScriptedServer proxy(SigningProxy("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"));
  HttpClient client;
  NetworkOptions options;
  options.Proxy = "127.0.0.1:" + std::to_string(proxy.Port());
  client.SetNetworkOptions(options);
  auto source = std::make_unique<ScriptedSource>();
  // The proxy lists Negotiate first but understands only NTLM tokens, so the source has to turn
  // Negotiate down for the sign-in to succeed.
  source->refusedSchemes = {"Negotiate"};
  StateOf(client).connector.SetSignInSource(std::move(source));
  test::StringSink sink;
  // Names under .invalid do not resolve, so the file can come only through the proxy.
  const HttpResult r = client.Get("http://updates.example.invalid/a.dll", sink);
  ASSERT_TRUE(r.Ok()) << r.Text;
  EXPECT_EQ(sink.data, "ok") << "no byte of the 407 bodies reaches the file";
  // One request without a token, one with NTLM-1 and one with NTLM-2.
  EXPECT_EQ(proxy.Requests().size(), 3u);
  // NTLM signs in a connection, not a request, so a second connection would have to begin again.
  EXPECT_EQ(proxy.ConnectionCount(), 1);
}

TEST(ProxySignIn, ATunnelOpensAfterTheSignInOnTheSameConnection) {
  // A 2xx reply to CONNECT has no body, so the blank line ends it.
  test::ScriptedServer proxy(SigningProxy("HTTP/1.1 200 Connection established\r\n\r\n"));
  ScriptedSource source;
  SocketStatus status;
  const auto connection = Connect("127.0.0.1", proxy.Port(), std::chrono::seconds(5), status);
  ASSERT_TRUE(connection) << status.Text;
  const ParsedUrl url = ParseUrl("https://updates.example/a.dll").Value();
  // This source has every package, so Negotiate is tried. The proxy answers its token with a bare
  // 407, which counts as a refusal, and NTLM is not tried after it.
  const SocketStatus tunnel =
      OpenTunnel(*connection, url, ProxyServer{"127.0.0.1", proxy.Port()}, std::chrono::seconds(5), &source);
  // Negotiate first, as the proxy offers it; the scripted proxy knows NTLM only.
  EXPECT_EQ(tunnel.Error, HttpError::Proxy) << tunnel.Text;
  EXPECT_NE(tunnel.Text.find("requires authentication (HTTP/1.1 407"), std::string::npos) << tunnel.Text;

  // A fresh proxy, so that its request and connection counts cover the second attempt alone.
  test::ScriptedServer ntlmOnly(SigningProxy("HTTP/1.1 200 Connection established\r\n\r\n"));
  ScriptedSource ntlm;
  ntlm.refusedSchemes = {"Negotiate"};
  const auto second = Connect("127.0.0.1", ntlmOnly.Port(), std::chrono::seconds(5), status);
  ASSERT_TRUE(second) << status.Text;
  const SocketStatus opened =
      OpenTunnel(*second, url, ProxyServer{"127.0.0.1", ntlmOnly.Port()}, std::chrono::seconds(5), &ntlm);
  EXPECT_TRUE(opened.Ok()) << opened.Text;
  ASSERT_EQ(ntlmOnly.Requests().size(), 3u);
  // Index 2 is the request with the last token. It has to be a complete CONNECT again, with the
  // port written out although 443 is the default for https.
  EXPECT_EQ(ntlmOnly.Requests()[2].rfind("CONNECT updates.example:443 HTTP/1.1\r\n", 0), 0u);
  EXPECT_EQ(ntlmOnly.ConnectionCount(), 1);
}

// A configuration script that names one proxy for every URL, found by
// automatic detection or fetched from the URL the administrator set.
class OneProxyScript final : public PacScript {
 public:
  OneProxyScript(int port, bool detected) : port_(port), detected_(detected) {}
  std::optional<std::string> Answer(const std::string&, std::string&) override {
    return "PROXY 127.0.0.1:" + std::to_string(port_);
  }
  // This answer is what the sign-in rule depends on: the proxy named is the same either way, and
  // only how the script was found differs.
  bool FoundByDetection() const override { return detected_; }

 private:
  int port_;
  bool detected_;
};

// The user's credentials go only to a proxy the administrator pointed to:
// a proxy a WPAD answer named (anyone on the network can give one) gets no
// token, not even the first, unless PROXYSIGNIN=any says so.
TEST(ProxySignIn, AProxyFoundByDetectionGetsNoTokenUnlessAllowed) {
  struct Case {
    const char* what;
    bool detected;       // the script was found by automatic detection
    bool allowDetected;  // [SERVER] PROXYSIGNIN=any
    bool signsIn;
  };
  // The middle row differs from the first only in the option, and the last only in how the script
  // was found, so each shows the effect of one change.
  const Case cases[] = {
      {"WPAD-found proxy, default setting", true, false, false},
      {"WPAD-found proxy, PROXYSIGNIN=any", true, true, true},
      {"proxy of a script at a fixed URL", false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::ScriptedServer proxy(SigningProxy("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"));
    HttpClient client;
    NetworkOptions options;
    options.SignInToDetectedProxy = c.allowDetected;
    client.SetNetworkOptions(options);
    SystemProxySettings system;
    system.AutoDetect = c.detected;
    // Either detection or a fixed URL is set, not both, to match what the script will say about
    // itself.
    system.AutoConfigUrl = c.detected ? "" : "http://config.example.invalid/proxy.pac";
    const int port = proxy.Port();
    const bool detected = c.detected;
    // Comes after the client's own options were set, so that this plan, not one built from the
    // machine's real settings, decides the route. The callbacks capture by value and need nothing
    // from this scope.
    StateOf(client).connector.SetOptions(options, ProxyPlan(
                                                      "", [system] { return system; },
                                                      [port, detected](const std::string&, bool) {
                                                        return std::make_unique<OneProxyScript>(port,
                                                                                                detected);
                                                      }));
    auto source = std::make_unique<ScriptedSource>();
    source->refusedSchemes = {"Negotiate"};
    // Taken before the move, since the connector owns the source afterwards. It stays valid for
    // the checks below because the client lives to the end of the loop body.
    ScriptedSource& package = *source;
    StateOf(client).connector.SetSignInSource(std::move(source));
    test::StringSink sink;
    const HttpResult r = client.Get("http://updates.example.invalid/a.dll", sink);
    if (c.signsIn) {
      ASSERT_TRUE(r.Ok()) << r.Text;
      EXPECT_EQ(proxy.Requests().size(), 3u);
      continue;
    }
    EXPECT_FALSE(r.Ok());
    EXPECT_NE(r.Text.find("requires authentication"), std::string::npos) << r.Text;
    // Stronger than finding no header in the requests: the package was not even started, so no
    // token was made from the user's credentials.
    EXPECT_TRUE(package.started.empty()) << "the security package was asked for a token";
    for (const std::string& request : proxy.Requests())
      EXPECT_EQ(request.find("Proxy-Authorization"), std::string::npos) << request;
  }
}

}  // namespace
}  // namespace vx::net
