/*
 * Runs one attempt against the configured servers in turn until one gives an outcome that another
 * server would not be asked to better. AttemptOf turns a transfer's reply into that verdict, and
 * TryServers acts on it, starting at the server remembered in the worker state and wrapping round
 * the list. The state changes only when a server settles the attempt, so later calls begin there.
 * Servers not yet heard from get shorter limits while others remain to be tried.
 */
#include "worker/fetch/server_failover.h"

#include <algorithm>
#include <cstddef>
#include <thread>

#include "net/request_log.h"
#include "net/retry_after.h"
#include "sys/run_log.h"

namespace vx {
namespace {

// The settings' limits, with the short waits of a server not yet heard
// from; put back when the attempt ends.
class UntriedServerLimits {
 public:
  UntriedServerLimits(net::HttpClient& http, bool untried) : http_(http), saved_(http.Limits()) {
    if (!untried) return;
    net::RequestLimits limits = saved_;
    // Taking the smaller value means that settings already shorter than the untried wait stay in
    // force.
    limits.Connect = std::min(limits.Connect, kUntriedServerWait);
    limits.Silence = std::min(limits.Silence, kUntriedServerWait);
    http_.SetLimits(limits);
    changed_ = true;
  }
  ~UntriedServerLimits() {
    if (changed_) http_.SetLimits(saved_);
  }
  // A copy would put the saved limits back a second time, at the end of its own scope.
  UntriedServerLimits(const UntriedServerLimits&) = delete;
  UntriedServerLimits& operator=(const UntriedServerLimits&) = delete;

 private:
  net::HttpClient& http_;
  net::RequestLimits saved_;
  bool changed_ = false;
};

void LogFailover(const std::string& what, const std::string& from, const std::string& cause,
                 const std::string* to) {
  std::string line = what + ": " + net::UrlForLog(from) + " failed (" + cause + ")";
  line += to ? "; trying " + net::UrlForLog(*to) : std::string("; no other server to try");
  Log(LogSeverity::Warn, "server", line);
}

void LogPushBack(const std::string& what, const std::string& server, std::chrono::seconds wait) {
  Log(LogSeverity::Warn, "server",
      what + ": " + net::UrlForLog(server) + " is busy and asks to wait " + std::to_string(wait.count()) +
          " s; asking once more after the wait");
}

// The push-back's wait, in short steps so a cancel ends it at once. False
// when the user cancelled.
bool WaitOut(std::chrono::seconds wait, const PushBackWait& how) {
  // The host is told before the first sleep, so it knows of the wait while it is still running.
  how.Host.ServerBusy(wait);
  const auto until = std::chrono::steady_clock::now() + wait;
  while (std::chrono::steady_clock::now() < until) {
    if (how.Cancel.Requested()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // Asked once more for a cancel that came during the last sleep, or for a wait of 0 seconds,
  // which skips the loop.
  return !how.Cancel.Requested();
}

}  // namespace

// The order fixes what ChosenServer means: 0 is BaseURL and n is Mirrors[n - 1].
std::vector<std::string> ServerBases(const RunSettings& settings) {
  std::vector<std::string> bases{settings.BaseURL};
  bases.insert(bases.end(), settings.Mirrors.begin(), settings.Mirrors.end());
  return bases;
}

std::string ChosenBase(const RunSettings& settings, const WorkerState& state) {
  if (state.ChosenServer == 0 || state.ChosenServer > settings.Mirrors.size()) return settings.BaseURL;
  return settings.Mirrors[state.ChosenServer - 1];
}

bool MovesToNextServer(const net::HttpResult& reply, bool notFoundMovesOn) {
  switch (reply.Error) {
    case net::HttpError::HostNotFound:
    case net::HttpError::Connect:
    case net::HttpError::Timeout:
    case net::HttpError::Reset:
    case net::HttpError::Io:
      return true;
    case net::HttpError::Status:
      // With the flag off, 503 and 429 move on but 404 and 403 stay; turning it on changes only
      // the 404.
      return reply.Status >= 500 || reply.Status == 429 || (notFoundMovesOn && reply.Status == 404);
    default:
      return false;
  }
}

std::string FailureText(const net::HttpResult& reply) {
  if (reply.Text.empty()) return net::to_string(reply.Error);
  return net::to_string(reply.Error) + ": " + reply.Text;
}

ServerAttempt AttemptOf(const net::HttpResult& reply, bool notFoundMovesOn) {
  if (!MovesToNextServer(reply, notFoundMovesOn)) return {};
  ServerAttempt attempt{true, FailureText(reply), std::nullopt};
  if (net::IsPushBack(reply.Status)) attempt.PushBack = reply.RetryAfter;
  return attempt;
}

bool TryServers(const RunSettings& settings, WorkerState& state, net::HttpClient& http,
                const std::string& what, const AttemptAt& attempt, const PushBackWait* wait) {
  const std::vector<std::string> bases = ServerBases(settings);
  // The remembered index is clamped to the list, which may be shorter now. With three servers and
  // index 1, the order is 1, 2, 0.
  const std::size_t first = std::min(state.ChosenServer, bases.size() - 1);
  for (std::size_t tried = 0; tried < bases.size(); ++tried) {
    const std::size_t server = (first + tried) % bases.size();
    const bool untried = bases.size() > 1 && !(server == state.ChosenServer && state.ServerAnswered);
    ServerAttempt outcome;
    {
      // The last server keeps the full limits, as no other is left to turn to. The block ends
      // before the outcome is judged, so the limits cover both the attempt and its repeat, and are
      // restored even on a cancel.
      const UntriedServerLimits limits(http, untried && tried + 1 < bases.size());
      outcome = attempt(bases[server]);
      if (outcome.MoveOn && wait != nullptr && outcome.PushBack && *outcome.PushBack <= kLongestPushBack) {
        LogPushBack(what, bases[server], *outcome.PushBack);
        // A cancel returns the same false as running out of servers, with the state untouched; the
        // caller must ask the cancel itself to tell them apart.
        if (!WaitOut(*outcome.PushBack, *wait)) return false;
        // The repeat's outcome replaces the first and is not waited on again, so a server that is
        // still busy is passed over.
        outcome = attempt(bases[server]);
      }
    }
    // True means that no other server is called for, not that the transfer succeeded: a 404 that
    // does not move on ends here too.
    if (!outcome.MoveOn) {
      state.ChosenServer = server;
      state.ServerAnswered = true;
      return true;
    }
    if (bases.size() > 1) {
      const bool last = tried + 1 == bases.size();
      LogFailover(what, bases[server], outcome.Cause, last ? nullptr : &bases[(server + 1) % bases.size()]);
    }
  }
  return false;
}

}  // namespace vx
