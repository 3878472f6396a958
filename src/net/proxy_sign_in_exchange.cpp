// The proxy sign-in of a plain request: each round sends the request again
// with the next token, on the connection the proxy's challenge came on.
#include "net/client_state.h"
#include "net/proxy_sign_in_log.h"
#include "sys/run_log.h"

namespace vx::net {

ReplyOutcome ClientState::SignInToProxy(const std::string& request, const Ask& ask, const ParsedUrl& url,
                                        const Route& route, ReplyOutcome refused) {
  ProxySignIn signIn(&connector.SignInFor(route), route.Proxy->Host);
  ReplyOutcome outcome = std::move(refused);
  for (int round = 0;; ++round) {
    // No reply at all says nothing about the sign-in.
    if (outcome.Result.Status == 0) return outcome;
    const ProxySignIn::Action action =
        signIn.OnReply(outcome.Result.Status, ProxyAuthenticateValues(lastHead));
    LogSignIn(signIn, action, *route.Proxy);
    if (!action.Retry) return outcome;
    if (!connection) {
      // A proxy that closes after its challenge gets the first token on a
      // new connection; later tokens belong to the connection that brought
      // the challenge they answer.
      if (round > 0) {
        Log(LogSeverity::Warn, "net",
            "proxy sign-in " + signIn.Scheme() +
                " failed: 407 (the proxy closed the connection during the handshake)");
        return outcome;
      }
      if (HttpResult opened = OpenConnection(url, route, ask); !opened.Ok()) return {std::move(opened)};
    }
    std::string signedRequest = request;
    signedRequest.insert(signedRequest.size() - 2, action.Header + "\r\n");
    outcome = Exchange(signedRequest, ask);
  }
}

}  // namespace vx::net
