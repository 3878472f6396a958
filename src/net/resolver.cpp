#include "net/resolver.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "net/ip_literal.h"

namespace vx::net {
namespace {

using Clock = std::chrono::steady_clock;

std::mutex& ResolverLock() {
  static std::mutex lock;
  return lock;
}

HostResolver& ReplacedResolver() {
  static HostResolver resolver;
  return resolver;
}

HostResolver CurrentResolver() {
  std::lock_guard<std::mutex> hold(ResolverLock());
  if (ReplacedResolver()) return ReplacedResolver();
  return &ResolveHost;
}

// What the worker and the waiter share; whichever lets go last frees it, so
// an abandoned worker writes into its own copy, never into a gone caller.
struct Answer {
  std::mutex Lock;
  std::condition_variable Ready;
  bool Done = false;
  std::vector<SocketAddress> Addresses;
  SocketStatus Status;
};

}  // namespace

std::vector<SocketAddress> Resolve(const std::string& host, int port, Clock::time_point deadline,
                                   const std::atomic<bool>* cancel, SocketStatus& status) {
  // An address is only parsed: no thread, no name server, no hook.
  if (IpLiteralAddress(host)) return ResolveHost(host, port, status);
  const HostResolver resolver = CurrentResolver();
  auto answer = std::make_shared<Answer>();
  try {
    std::thread([answer, resolver, host, port] {
      SocketStatus found;
      std::vector<SocketAddress> addresses = resolver(host, port, found);
      std::lock_guard<std::mutex> hold(answer->Lock);
      answer->Addresses = std::move(addresses);
      answer->Status = std::move(found);
      answer->Done = true;
      answer->Ready.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    // No thread to be had: resolve here, unbounded, rather than not at all.
    return resolver(host, port, status);
  }
  std::unique_lock<std::mutex> hold(answer->Lock);
  for (;;) {
    if (answer->Done) {
      status = std::move(answer->Status);
      return std::move(answer->Addresses);
    }
    if (cancel && cancel->load()) {
      status = CancelledStatus("resolve");
      return {};
    }
    const auto now = Clock::now();
    if (now >= deadline) {
      status = DeadlineStatus("resolve " + host);
      return {};
    }
    const auto slice = deadline - now < kCancelSlice ? deadline : now + kCancelSlice;
    answer->Ready.wait_until(hold, slice);
  }
}

void SetHostResolverForTests(HostResolver resolver) {
  std::lock_guard<std::mutex> hold(ResolverLock());
  ReplacedResolver() = std::move(resolver);
}

}  // namespace vx::net
