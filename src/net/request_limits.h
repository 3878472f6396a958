#pragma once
// How long one request may take. Two bounds hold together: the silence
// time-out (the longest wait for the next bytes) and the request's deadline,
// which grows with the body: a request must be complete within `Floor` plus
// one second for every `MinRate` body bytes received. A transfer that keeps
// up that average is never cut; one that drips, or a server that sends
// endless interim replies or header bytes, fails at its deadline whatever
// size it announced. With a known size the deadline is never later than
// Floor + size / MinRate.
//
// The phases before a reply's first byte (name resolution, connect, a
// proxy's CONNECT answer and sign-in rounds, the TLS handshake, the wait for
// the status line) are bounded as a whole, not read by read: by End when it
// is set (the list's one clock), otherwise by one silence time-out from the
// request's start. A peer that trickles a handshake one byte at a time,
// each within the silence bound, still cannot hold a request longer.
//
// A request may also watch a cancel flag that another thread sets: once it
// is set the request ends within a fraction of a second, whatever step it
// is at (connect, TLS handshake, send, reply), with HttpError::Cancelled and
// its connection closed.
#include <atomic>
#include <chrono>
#include <cstdint>

namespace vx::net {

struct RequestLimits {
  std::chrono::milliseconds Connect{30000};  // per address tried
  std::chrono::milliseconds Silence{30000};  // between any two reads
  std::chrono::milliseconds Floor{60000};    // every request's own allowance
  std::int64_t MinRate = 4096;               // body bytes per second, at least 1
  // A hard end for every request made while it is set, whatever the rate:
  // a caller that must be done by a time of its own (a list that may not
  // hold the main program back, a check with a time limit) sets it.
  std::chrono::steady_clock::time_point End = std::chrono::steady_clock::time_point::max();
  // The run's cancel flag, owned by the caller for as long as requests are
  // made under these limits; null: requests run to their own end.
  const std::atomic<bool>* Cancel = nullptr;
};

// The cancel flag of `limits` is set.
inline bool CancelSet(const RequestLimits& limits) { return limits.Cancel && limits.Cancel->load(); }

// The deadline of a request that began at `start` and has received
// `bodyBytes` body bytes. Saturates far in the future instead of overflowing.
std::chrono::steady_clock::time_point RequestDeadline(const RequestLimits& limits,
                                                      std::chrono::steady_clock::time_point start,
                                                      std::int64_t bodyBytes);

// The end of the phases before the first byte of a reply to a request that
// began at `start` (see above); never later than RequestDeadline(..., 0).
std::chrono::steady_clock::time_point FirstByteDeadline(const RequestLimits& limits,
                                                        std::chrono::steady_clock::time_point start);

// The wait for the next bytes at `now`: the silence time-out, or the time
// left to the deadline when that is shorter (at least 1 ms while any time is
// left); zero once the deadline has passed.
std::chrono::milliseconds NextWait(const RequestLimits& limits, std::chrono::steady_clock::time_point now,
                                   std::chrono::steady_clock::time_point deadline);

}  // namespace vx::net
