/*
 * Opens TCP connections on POSIX systems and moves bytes over non-blocking sockets. Addresses from
 * ResolveHost go to ConnectTo, which moves the connected socket into a PosixConnection.
 * Connecting, sending and receiving share one pattern: try the call first and, when it would
 * block, let WaitFor poll until the socket is ready, the end time comes or the cancel flag is set.
 * Failures leave as Winsock numbers, so errno has to be read before another call can change it.
 */
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "net/socket.h"
#include "net/socket_addresses.h"
#include "sys/scoped_handles_posix.h"

namespace vx::net {
namespace {

using Clock = std::chrono::steady_clock;

// errno values as the Winsock numbers the product reports on Windows.
SocketStatus FromErrno(int error, const char* during) {
  struct Mapping {
    int Errno;
    int Wsa;
    HttpError Kind;
  };
  // EPIPE and ECONNRESET share 10054, so writing to a connection the peer has closed reads the
  // same as a reset.
  static constexpr Mapping kMap[] = {
      {ECONNREFUSED, 10061, HttpError::Connect}, {ENETUNREACH, 10051, HttpError::Connect},
      {EHOSTUNREACH, 10065, HttpError::Connect}, {ETIMEDOUT, 10060, HttpError::Timeout},
      {ECONNRESET, 10054, HttpError::Reset},     {EPIPE, 10054, HttpError::Reset},
      {ECONNABORTED, 10053, HttpError::Reset},
  };
  for (const auto& m : kMap) {
    if (m.Errno == error)
      return {m.Kind, SocketErrorText(m.Wsa, std::string(std::strerror(error)) + " (" + during + ")")};
  }
  // An errno outside the table keeps its own number and counts as Io.
  return {HttpError::Io, SocketErrorText(error, std::string(std::strerror(error)) + " (" + during + ")")};
}

SocketStatus TimedOut(const char* during) {
  return {HttpError::Timeout, SocketErrorText(10060, std::string("Connection timed out (") + during + ")")};
}

// Clamped at zero because poll takes a negative time-out as endless. Part milliseconds are
// dropped: with 0.9 ms left the result is 0, and poll just looks and returns.
int RemainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

// 1 ready, 0 time-out, -1 error (errno set), kWaitCancelled when `cancel`
// was set first. The wait goes in slices so a set flag is seen at once.
constexpr int kWaitCancelled = -2;

// With a flag to watch, a 250 ms wait polls for about 100, 100 and 50 ms; without one it polls for
// the whole time at once. The end is a point in time, so neither slices nor interrupted polls
// lengthen the wait. Ready also covers POLLERR and POLLHUP, which poll reports unasked; the
// caller's next socket call then brings out the error.
int WaitFor(int fd, short events, Clock::time_point deadline, const std::atomic<bool>* cancel) {
  for (;;) {
    if (cancel && cancel->load()) return kWaitCancelled;
    const auto now = Clock::now();
    const auto slice = cancel ? std::min(deadline, now + kCancelSlice) : deadline;
    pollfd p{fd, events, 0};
    const int r = ::poll(&p, 1, RemainingMs(slice));
    if (r < 0 && errno == EINTR) continue;
    if (r == 0 && slice < deadline) continue;
    return r;
  }
}

class PosixConnection : public Connection {
 public:
  PosixConnection(ScopedSocket socket, const std::atomic<bool>* cancel)
      : socket_(std::move(socket)), cancel_(cancel) {}

  // The pointer is plain and unlocked: change it between calls, on the thread that uses the
  // connection. Only the flag behind it may be set from elsewhere, and it must live as long as it
  // is watched.
  void WatchCancel(const std::atomic<bool>* cancel) override { cancel_ = cancel; }
  void SetDeadline(Clock::time_point deadline) override { deadline_ = deadline; }

  SocketStatus Send(const char* data, std::size_t size, std::chrono::milliseconds timeout) override {
    while (size > 0) {
      // MSG_NOSIGNAL turns a write to a closed connection into EPIPE; without it SIGPIPE could end
      // the process.
      const ssize_t n = ::send(socket_.Get(), data, size, MSG_NOSIGNAL);
      if (n > 0) {
        data += n;
        size -= static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        // Taken anew for each wait, so `timeout` bounds a stretch without progress and not the
        // whole send; the request's deadline bounds the sum.
        const auto end = WaitEnd(timeout, deadline_);
        const int r = WaitFor(socket_.Get(), POLLOUT, end, cancel_);
        if (r == kWaitCancelled) return CancelledStatus("send");
        if (r == 0) return end == deadline_ ? DeadlineStatus("send") : TimedOut("send");
        if (r < 0) return FromErrno(errno, "send");
        continue;
      }
      return FromErrno(n < 0 ? errno : ECONNRESET, "send");
    }
    return {};
  }

  // Tries recv before waiting, so bytes already queued are returned without a look at the flag or
  // the clock. Pass a `size` above zero: a zero-byte read also gives 0 and would look like a
  // closed peer.
  SocketStatus Receive(char* buffer, std::size_t size, std::size_t& received,
                       std::chrono::milliseconds timeout) override {
    received = 0;
    const auto deadline = WaitEnd(timeout, deadline_);
    for (;;) {
      const ssize_t n = ::recv(socket_.Get(), buffer, size, 0);
      if (n >= 0) {
        received = static_cast<std::size_t>(n);
        return {};
      }
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return FromErrno(errno, "recv");
      const int r = WaitFor(socket_.Get(), POLLIN, deadline, cancel_);
      if (r == kWaitCancelled) return CancelledStatus("recv");
      // WaitEnd returns the deadline itself when that comes first, so equality tells which of the
      // two bounds ended the wait.
      if (r == 0) return deadline == deadline_ ? DeadlineStatus("recv") : TimedOut("recv");
      if (r < 0) return FromErrno(errno, "recv");
    }
  }

 private:
  ScopedSocket socket_;
  const std::atomic<bool>* cancel_;
  Clock::time_point deadline_ = Clock::time_point::max();
};

}  // namespace

std::vector<SocketAddress> ResolveHost(const std::string& host, int port, SocketStatus& status) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // Without a socket type getaddrinfo may list the same address once per type, and the connect
  // loop would try it repeatedly.
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* found = nullptr;
  const int rc = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
  if (rc != 0) {
    // Every "cannot resolve" answer is the host-not-found of Winsock (11001),
    // including a resolver that cannot be reached at all.
    const bool notFound = rc == EAI_NONAME || rc == EAI_AGAIN || rc == EAI_FAIL
#ifdef EAI_NODATA
                          || rc == EAI_NODATA
#endif
        ;
    status = notFound ? SocketStatus{HttpError::HostNotFound,
                                     SocketErrorText(
                                         11001, "Host not found: " + host + " (" + ::gai_strerror(rc) + ")")}
                      : SocketStatus{HttpError::Io, SocketErrorText(rc, std::string(::gai_strerror(rc)))};
    return {};
  }
  // Frees the system's list on return; CopyAddresses has by then copied the sockaddr bytes, so the
  // result doesn't point into it.
  std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> list(found, &::freeaddrinfo);
  return CopyAddresses(list.get());
}

std::unique_ptr<Connection> ConnectTo(const SocketAddress& address, std::chrono::milliseconds timeout,
                                      SocketStatus& status, const std::atomic<bool>* cancel) {
  ScopedSocket s(
      ::socket(address.Family, address.SocketType | SOCK_CLOEXEC | SOCK_NONBLOCK, address.Protocol));
  if (!s) {
    status = FromErrno(errno, "socket");
    return nullptr;
  }
  // Sends small writes at once instead of holding them for an acknowledgement. The result is
  // ignored, as the connection works without it.
  const int one = 1;
  ::setsockopt(s.Get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  const auto* target = reinterpret_cast<const sockaddr*>(address.Bytes.data());
  if (::connect(s.Get(), target, static_cast<socklen_t>(address.Bytes.size())) != 0) {
    if (errno != EINPROGRESS) {
      status = FromErrno(errno, "connect");
      return nullptr;
    }
    const int r = WaitFor(s.Get(), POLLOUT, Clock::now() + timeout, cancel);
    if (r == kWaitCancelled) {
      status = CancelledStatus("connect");
      return nullptr;
    }
    if (r == 0) {
      status = TimedOut("connect");
      return nullptr;
    }
    int error = 0;
    socklen_t len = sizeof error;
    // Writable means the attempt has ended, not that it succeeded; SO_ERROR holds the outcome. A
    // refused connect arrives here as ECONNREFUSED and leaves as 10061.
    if (r < 0 || ::getsockopt(s.Get(), SOL_SOCKET, SO_ERROR, &error, &len) != 0) error = errno;
    if (error != 0) {
      status = FromErrno(error, "connect");
      return nullptr;
    }
  }
  return std::make_unique<PosixConnection>(std::move(s), cancel);
}

}  // namespace vx::net
