#pragma once
// Where a run's requests go when [SERVER] MIRRORS= names further servers
// after URL. Every server holds the same signed bytes, so a request that
// one cannot serve moves on to the next: a refused or silent connection, a
// server error, a missing file or an object that is not what the list
// says. The server that answered keeps the rest of the run's requests, so
// a dead first server costs its time-outs once. Without mirrors a request
// goes to URL alone, under the settings' time-outs, exactly as before.
//
// A server that pushes back (503 or 429 with a Retry-After of at most
// kLongestPushBack) is waited for, as the window shows, and asked once more;
// the user's cancel ends the wait. A longer wait, none given, or a second
// push-back moves the request on like any other server failure.
//
// A server not yet heard from in this run gets a short connect and answer
// time-out while another one could take over (kUntriedServerWait): a dead
// first server must not hold up every desk for the full TIMEOUT.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/cancel_request.h"
#include "core/run_settings.h"
#include "net/http_client.h"
#include "worker/worker_host.h"
#include "worker/worker_state.h"

namespace vx {

inline constexpr std::chrono::milliseconds kUntriedServerWait{1500};
inline constexpr std::chrono::seconds kLongestPushBack{60};

// What waiting out a push-back needs: the user's cancel ends the wait, and
// the host is told of it so the window can say so.
struct PushBackWait {
  const CancelRequest& Cancel;
  WorkerHost& Host;
};

// URL, then every mirror, in the order they are tried.
std::vector<std::string> ServerBases(const RunSettings& settings);
// The folder the run's requests go to now.
std::string ChosenBase(const RunSettings& settings, const WorkerState& state);

// Whether a failed reply is the server's fault, so another may serve it:
// no connection, no answer in time, a dropped connection, a 5xx, and
// (when `notFoundMovesOn`, as for signed objects that every server must
// hold) a 404; also a 429, a server pushing back.
bool MovesToNextServer(const net::HttpResult& reply, bool notFoundMovesOn);
// The reply's failure in the run log's words.
std::string FailureText(const net::HttpResult& reply);

// One try of a request at one server folder. Its outcome stands unless
// `MoveOn`; then `Cause` is logged and the next server is tried.
struct ServerAttempt {
  bool MoveOn = false;
  std::string Cause;
  std::optional<std::chrono::seconds> PushBack{};  // the reply's Retry-After
};
// The attempt's outcome from its reply: stands when it succeeded or failed
// in a way another server would not change.
ServerAttempt AttemptOf(const net::HttpResult& reply, bool notFoundMovesOn);
using AttemptAt = std::function<ServerAttempt(const std::string& base)>;

// Tries the chosen server, then each other once in list order (wrapping
// round), until an attempt stands; that server becomes the chosen one.
// `what` names the request in the log. False when every server moved on,
// or the user cancelled a push-back's wait. Without `wait` no push-back is
// waited for.
bool TryServers(const RunSettings& settings, WorkerState& state, net::HttpClient& http,
                const std::string& what, const AttemptAt& attempt, const PushBackWait* wait = nullptr);

// TryServers for attempts whose outcome says, in its `AtServer`, whether it
// stands: the outcome of the last attempt made, the standing one when one
// stood; `none` when no attempt was made.
template <class Outcome>
Outcome TryServersFor(const RunSettings& settings, WorkerState& state, net::HttpClient& http,
                      const std::string& what, const std::function<Outcome(const std::string& base)>& attempt,
                      const PushBackWait* wait, Outcome none = {}) {
  TryServers(
      settings, state, http, what,
      [&](const std::string& base) {
        none = attempt(base);
        return none.AtServer;
      },
      wait);
  return none;
}

}  // namespace vx
