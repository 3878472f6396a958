#pragma once
// Signing in to a proxy that answers 407: which scheme to use, and the
// handshake of one connection, round by round, over an abstract source of
// security tokens (the system's security packages on Windows,
// proxy_sign_in_source.h). The schemes taken are Negotiate, then NTLM;
// both sign in the connection they run on, so every round must travel on
// the same connection. Basic would send a password in the clear to a proxy
// reached without TLS, which is the only way this client reaches one: it is
// refused. The handshake is bounded: a proxy that keeps asking after the
// last token is a refusal, not a loop.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "net/proxy_challenge.h"

namespace vx::net {

// One security context's tokens, raw bytes in and out.
class SignInTokens {
 public:
  virtual ~SignInTokens() = default;
  struct Step {
    bool Ok = false;
    std::string Token;  // to send; may be empty only when Last
    bool Last = false;  // the context is complete: no later token follows
    std::string Error;  // when !Ok, for the run log (no secret in it)
  };
  // The first token (empty `challenge`), then each next one from the
  // proxy's token.
  virtual Step Next(std::string_view challenge) = 0;
};

// Where the tokens come from: the identity the program signs in with.
class SignInSource {
 public:
  virtual ~SignInSource() = default;
  // A context for `scheme` ("Negotiate" or "NTLM") towards the proxy at
  // `proxyHost`, or null with `error` set when that cannot be had.
  virtual std::unique_ptr<SignInTokens> Start(const std::string& scheme, const std::string& proxyHost,
                                              std::string& error) = 0;
  // Whose identity the last Start used, for the run log: "logged-on user",
  // "Credential Manager <target>". Never a secret.
  virtual std::string Identity() const = 0;
};

// The source for a proxy that may not be signed in to: every Start fails
// with `why`, so the proxy's 407 stands and the run log says why.
class NoSignIn final : public SignInSource {
 public:
  explicit NoSignIn(std::string why) : why_(std::move(why)) {}
  std::unique_ptr<SignInTokens> Start(const std::string&, const std::string&, std::string& error) override {
    error = why_;
    return nullptr;
  }
  std::string Identity() const override { return {}; }

 private:
  std::string why_;
};

// Rounds of one handshake: NTLM takes two tokens, Negotiate with Kerberos
// one, SPNEGO wrapping NTLM a third; more is a proxy that will not agree.
constexpr int kMaxSignInRounds = 4;

// The schemes offered that this client signs in with, best first ("" when
// none); `refusedBasic` tells a Basic offer was turned down.
std::vector<std::string> SignInSchemes(const std::vector<ProxyChallenge>& offered, bool& refusedBasic);

// The handshake on one connection. Feed it each reply's status and
// Proxy-Authenticate values; it says whether to send the request again with
// a Proxy-Authorization header, or that the reply stands.
class ProxySignIn {
 public:
  ProxySignIn(SignInSource* source, std::string proxyHost)
      : source_(source), proxyHost_(std::move(proxyHost)) {}

  struct Action {
    bool Retry = false;  // send the request again with Header
    std::string Header;  // "Proxy-Authorization: <scheme> <base64>"
    // The reply stands as a failure, and why, for one WARN line in the
    // run log; "" when the reply stands for any other reason.
    std::string Failure;
    bool Accepted = false;  // this reply is the first past the sign-in
  };
  Action OnReply(int status, const std::vector<std::string_view>& proxyAuthenticate);

  bool SignedIn() const { return state_ == State::SignedIn; }
  // The scheme in use and whose identity, for the run log.
  const std::string& Scheme() const { return scheme_; }
  const std::string& Identity() const { return identity_; }

 private:
  enum class State {
    Idle,      // nothing asked yet
    Sent,      // a token went with the last request
    SignedIn,  // the proxy took the last token: the connection is signed in
    Failed,    // refused; further 407s stand
  };
  Action Begin(const std::vector<ProxyChallenge>& offered);
  Action Continue(const std::vector<ProxyChallenge>& offered, int status);
  Action Send(const SignInTokens::Step& step);
  Action Fail(std::string why);

  SignInSource* source_;
  std::string proxyHost_;
  State state_ = State::Idle;
  std::unique_ptr<SignInTokens> tokens_;
  std::string scheme_;
  std::string identity_;
  int rounds_ = 0;
  bool lastSent_ = false;  // the token sent was the context's last
};

}  // namespace vx::net
