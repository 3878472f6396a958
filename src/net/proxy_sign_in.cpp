/*
 * Runs the sign-in to a proxy that answers 407, as a state machine fed one reply at a time.
 * OnReply hands the first 407 to Begin and those that follow a sent token to Continue. Both end in
 * Send, which gives the caller a header to retry with, or in Fail, which gives the reason. The
 * handshake's progress lives in tokens_, so replies must be passed in the order they arrive.
 */
#include "net/proxy_sign_in.h"

#include "sys/base64.h"
#include "sys/text_rules.h"

namespace vx::net {
namespace {

// Returns the first challenge of that scheme, or null. The pointer is into `offered` and lasts
// only as long as that list.
const ProxyChallenge* Offer(const std::vector<ProxyChallenge>& offered, std::string_view scheme) {
  for (const ProxyChallenge& challenge : offered) {
    if (SameNameIgnoringCase(challenge.Scheme, scheme)) return &challenge;
  }
  return nullptr;
}

// "Digest, Bearer", for a refusal that names what was offered.
std::string SchemeList(const std::vector<ProxyChallenge>& offered) {
  std::string list;
  for (const ProxyChallenge& challenge : offered) {
    if (!list.empty()) list += ", ";
    // The names come from the proxy, so each is cut to 40 characters to keep the message short.
    list += challenge.Scheme.substr(0, 40);
  }
  return list.empty() ? "none" : list;
}

}  // namespace

std::vector<std::string> SignInSchemes(const std::vector<ProxyChallenge>& offered, bool& refusedBasic) {
  std::vector<std::string> schemes;
  // This order decides, not the proxy's: Negotiate is tried before NTLM. refusedBasic is set even
  // when one of them is offered, but Begin reads it only when the list is empty.
  for (const char* scheme : {"Negotiate", "NTLM"}) {
    if (Offer(offered, scheme)) schemes.emplace_back(scheme);
  }
  refusedBasic = Offer(offered, "Basic") != nullptr;
  return schemes;
}

ProxySignIn::Action ProxySignIn::OnReply(int status, const std::vector<std::string_view>& proxyAuthenticate) {
  if (status != 407) {
    Action action;
    // True once per sign-in, for the first reply other than 407 after a token; later replies find
    // SignedIn.
    action.Accepted = state_ == State::Sent;
    if (action.Accepted) state_ = State::SignedIn;
    return action;
  }
  const std::vector<ProxyChallenge> offered = ParseProxyChallenges(proxyAuthenticate);
  switch (state_) {
    case State::Idle:
    case State::SignedIn:  // the proxy forgot the connection's sign-in: start over
      return Begin(offered);
    case State::Sent:
      return Continue(offered, status);
    // A failed sign-in is not started again: a further 407 gets an empty action, with neither
    // Retry nor a Failure text.
    case State::Failed:
      break;
  }
  return {};
}

ProxySignIn::Action ProxySignIn::Begin(const std::vector<ProxyChallenge>& offered) {
  tokens_.reset();
  rounds_ = 0;
  lastSent_ = false;
  bool refusedBasic = false;
  const std::vector<std::string> schemes = SignInSchemes(offered, refusedBasic);
  if (schemes.empty()) {
    scheme_ = refusedBasic ? "Basic" : "";
    if (refusedBasic)
      return Fail(
          "proxy sign-in Basic refused: 407 (the proxy is reached without TLS, so Basic would "
          "show it the password)");
    return Fail("proxy sign-in not possible: 407 (schemes offered: " + SchemeList(offered) + ")");
  }
  std::string why;
  // A scheme that cannot produce its first token here makes way for the next, and `why` keeps the
  // last reason. Once a token is sent the scheme is fixed, and a refusal by the proxy ends the
  // sign-in.
  for (const std::string& scheme : schemes) {
    scheme_ = scheme;
    std::string error;
    tokens_ = source_ ? source_->Start(scheme, proxyHost_, error) : nullptr;
    if (!source_) error = "no sign-in available in this build";
    if (source_) identity_ = source_->Identity();
    if (!tokens_) {
      why = error;
      continue;
    }
    SignInTokens::Step first = tokens_->Next({});
    if (first.Ok && !first.Token.empty()) return Send(first);
    why = first.Ok ? "no token to send" : first.Error;
  }
  return Fail("proxy sign-in " + scheme_ + " failed: 407 (" + why + ")");
}

ProxySignIn::Action ProxySignIn::Continue(const std::vector<ProxyChallenge>& offered, int status) {
  const std::string refused = "proxy sign-in " + scheme_ + " refused: " + std::to_string(status);
  const ProxyChallenge* challenge = Offer(offered, scheme_);
  // A bare scheme after a token, or any 407 after the last one, turns the
  // token down.
  if (lastSent_ || !challenge || challenge->Token.empty()) return Fail(refused);
  // rounds_ counts the tokens sent, Begin's included, so a proxy that keeps answering with new
  // tokens cannot hold the exchange open forever.
  if (rounds_ >= kMaxSignInRounds)
    return Fail(refused + " (still asking after " + std::to_string(rounds_) + " rounds)");
  const auto token = DecodeBase64(challenge->Token);
  if (!token.Ok()) return Fail(refused + " (its token is not base64)");
  const SignInTokens::Step next = tokens_->Next(token.Value());
  if (!next.Ok)
    return Fail("proxy sign-in " + scheme_ + " failed: " + std::to_string(status) + " (" + next.Error + ")");
  if (next.Token.empty()) return Fail(refused + " (no token to send)");
  return Send(next);
}

ProxySignIn::Action ProxySignIn::Send(const SignInTokens::Step& step) {
  state_ = State::Sent;
  ++rounds_;
  // Lets Continue treat another 407 as a refusal even if it carries a token.
  lastSent_ = step.Last;
  Action action;
  action.Retry = true;
  action.Header = "Proxy-Authorization: " + scheme_ + " " + EncodeBase64(step.Token);
  return action;
}

ProxySignIn::Action ProxySignIn::Fail(std::string why) {
  state_ = State::Failed;
  tokens_.reset();
  if (!identity_.empty()) why += "; identity: " + identity_;
  Action action;
  action.Failure = std::move(why);
  return action;
}

}  // namespace vx::net
