#pragma once
// Name resolution that a request can walk away from. The system's resolver
// (getaddrinfo) has no time-out of its own and cannot be interrupted: a
// name server that never answers would hold the request, and with it the
// start of the main program, for as long as the system likes. Resolve runs
// it on a worker thread and waits for the answer only until `deadline` or
// the cancel flag (looked at every kCancelSlice); an answer that comes later
// is dropped with the thread's own copy of the state. An IP address needs no
// resolver and is answered on the calling thread.
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "net/socket.h"
#include "net/socket_addresses.h"

namespace vx::net {

// The addresses of `host`; none, with `status` set, on failure: the
// resolver's own (HostNotFound, ...), Timeout ("Request deadline passed")
// at `deadline`, Cancelled once `cancel` is set.
std::vector<SocketAddress> Resolve(const std::string& host, int port,
                                   std::chrono::steady_clock::time_point deadline,
                                   const std::atomic<bool>* cancel, SocketStatus& status);

// What Resolve runs on its worker thread: ResolveHost (net/socket.h) unless
// replaced. Tests replace it with one that never answers, which a real name
// server cannot be made to do on demand; an empty function puts the
// system's back.
using HostResolver =
    std::function<std::vector<SocketAddress>(const std::string& host, int port, SocketStatus& status)>;
void SetHostResolverForTests(HostResolver resolver);

}  // namespace vx::net
