/*
 * Opens TCP connections through Winsock and moves bytes over non-blocking sockets. ResolveHost
 * starts Winsock before its first lookup; ConnectTo doesn't start it, so a resolve has to come
 * earlier in the process. ConnectTo then moves the connected socket into a WinConnection.
 * Connects, sends and receives that would block go through WaitFor, which selects in slices until
 * the socket is ready, the end time comes or the cancel flag is set.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <mutex>

#include "net/socket.h"
#include "net/socket_addresses.h"
#include "sys/scoped_handles_win.h"

namespace vx::net {
namespace {

using Clock = std::chrono::steady_clock;

// Winsock is started once for the process and left running: sockets may be
// in use until the very end.
void EnsureWinsock() {
  // Threads that arrive during the first start wait in call_once until it has finished, so none
  // goes on to a lookup too early.
  static std::once_flag once;
  std::call_once(once, [] {
    WSADATA data;
    ::WSAStartup(MAKEWORD(2, 2), &data);
  });
}

SocketStatus FromWsa(int code, const char* during) {
  struct Mapping {
    int Code;
    HttpError Kind;
    const char* Text;
  };
  // The texts are fixed here and not asked of the system, so they don't change with the Windows
  // language.
  static constexpr Mapping kMap[] = {
      {WSAECONNREFUSED, HttpError::Connect, "Connection refused."},
      {WSAENETUNREACH, HttpError::Connect, "Network is unreachable."},
      {WSAEHOSTUNREACH, HttpError::Connect, "No route to host."},
      {WSAETIMEDOUT, HttpError::Timeout, "Connection timed out."},
      {WSAECONNRESET, HttpError::Reset, "Connection reset by peer."},
      {WSAECONNABORTED, HttpError::Reset, "Software caused connection abort."},
      {WSAENETRESET, HttpError::Reset, "Net dropped connection or reset."},
      {WSAESHUTDOWN, HttpError::Reset, "Cannot send after socket shutdown."},
  };
  for (const auto& m : kMap) {
    if (m.Code == code) return {m.Kind, SocketErrorText(code, std::string(m.Text) + " (" + during + ")")};
  }
  // A code outside the table keeps its number in the text and counts as Io.
  return {HttpError::Io, SocketErrorText(code, std::string("Socket failure (") + during + ")")};
}

SocketStatus TimedOut(const char* during) {
  return {HttpError::Timeout,
          SocketErrorText(WSAETIMEDOUT, std::string("Connection timed out. (") + during + ")")};
}

// 1 ready, 0 time-out, -1 error (WSAGetLastError set), kWaitCancelled when
// `cancel` was set first. The wait goes in slices so a set flag is seen at
// once.
constexpr int kWaitCancelled = -2;

// Watching a flag, a 250 ms wait selects for about 100, 100 and 50 ms; without one it selects once
// for the whole time. The end is a point in time, so the slices don't add up to a longer wait.
int WaitFor(SOCKET s, bool write, Clock::time_point deadline, const std::atomic<bool>* cancel) {
  for (;;) {
    if (cancel && cancel->load()) return kWaitCancelled;
    const auto now = Clock::now();
    const auto slice = cancel ? std::min(deadline, now + kCancelSlice) : deadline;
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(slice - now).count();
    const long long us = left < 0 ? 0 : left;
    // select takes seconds and microseconds apart: 2,500,000 us becomes 2 and 500,000.
    timeval tv{static_cast<long>(us / 1000000), static_cast<long>(us % 1000000)};
    // select overwrites its sets and leaves just the sockets that are ready, so they are filled
    // again on each round.
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    // Winsock reports a failed connect in the exception set and not as writable. Without this set
    // a refused connect would sit out its whole time-out.
    fd_set failed;
    FD_ZERO(&failed);
    FD_SET(s, &failed);
    const int r = ::select(0, write ? nullptr : &set, write ? &set : nullptr, write ? &failed : nullptr, &tv);
    if (r == SOCKET_ERROR) return -1;
    if (r == 0 && slice < deadline) continue;
    // The count can be above 1 when the socket is in both the write and the exception set, so it
    // is brought down to 1.
    return r == 0 ? 0 : 1;
  }
}

// The socket stays non-blocking: a read tries recv first and waits only
// when nothing is there, so a transfer in full flow costs one call per
// piece, and a wait can look at the cancel flag. (A blocking recv under
// SO_RCVTIMEO could not be woken, and one that times out leaves the
// connection in an undefined state.)
class WinConnection : public Connection {
 public:
  WinConnection(ScopedSocket socket, const std::atomic<bool>* cancel)
      : socket_(std::move(socket)), cancel_(cancel) {}

  // The pointer has no lock: change it between calls, on the thread that uses the connection. The
  // flag itself may be set from another thread and must outlive its use here.
  void WatchCancel(const std::atomic<bool>* cancel) override { cancel_ = cancel; }
  // Applies to waits that start afterwards, as Send and Receive read it when they work out their
  // end time.
  void SetDeadline(Clock::time_point deadline) override { deadline_ = deadline; }

  SocketStatus Send(const char* data, std::size_t size, std::chrono::milliseconds timeout) override {
    while (size > 0) {
      const int n = ::send(socket_.Get(), data, static_cast<int>(size), 0);
      if (n > 0) {
        data += n;
        size -= static_cast<std::size_t>(n);
        continue;
      }
      // The error is fetched straight after the failed call, before another Winsock call can
      // replace it. A send that takes nothing has set no error, so it counts as a reset.
      const int error = n == 0 ? WSAECONNRESET : ::WSAGetLastError();
      if (error != WSAEWOULDBLOCK) return FromWsa(error, "send");
      // Worked out again for each wait: a slow peer that keeps taking bytes doesn't run into
      // `timeout`, but the request's deadline still ends the send.
      const auto end = WaitEnd(timeout, deadline_);
      const int r = WaitFor(socket_.Get(), true, end, cancel_);
      if (r == kWaitCancelled) return CancelledStatus("send");
      if (r == 0) return end == deadline_ ? DeadlineStatus("send") : TimedOut("send");
      if (r < 0) return FromWsa(::WSAGetLastError(), "send");
    }
    return {};
  }

  // Zeroing `received` first means a failure doesn't leave an old count behind. A return without
  // error and with 0 bytes means the peer closed, so `size` must be above zero to keep the two
  // apart.
  SocketStatus Receive(char* buffer, std::size_t size, std::size_t& received,
                       std::chrono::milliseconds timeout) override {
    received = 0;
    const auto deadline = WaitEnd(timeout, deadline_);
    for (;;) {
      const int n = ::recv(socket_.Get(), buffer, static_cast<int>(size), 0);
      if (n >= 0) {
        received = static_cast<std::size_t>(n);
        return {};
      }
      const int error = ::WSAGetLastError();
      if (error != WSAEWOULDBLOCK) return FromWsa(error, "recv");
      const int r = WaitFor(socket_.Get(), false, deadline, cancel_);
      if (r == kWaitCancelled) return CancelledStatus("recv");
      // The local end time equals the member when WaitEnd picked the request's deadline over
      // `timeout`, so the status can name the right cause.
      if (r == 0) return deadline == deadline_ ? DeadlineStatus("recv") : TimedOut("recv");
      if (r < 0) return FromWsa(::WSAGetLastError(), "recv");
    }
  }

 private:
  ScopedSocket socket_;
  const std::atomic<bool>* cancel_;
  Clock::time_point deadline_ = Clock::time_point::max();
};

}  // namespace

std::vector<SocketAddress> ResolveHost(const std::string& host, int port, SocketStatus& status) {
  EnsureWinsock();
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* found = nullptr;
  const int rc = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
  if (rc != 0) {
    // These three count as an unknown host, a temporary resolver failure included. The text keeps
    // the number Winsock gave; other codes go through the common table.
    const bool notFound = rc == WSAHOST_NOT_FOUND || rc == WSANO_DATA || rc == WSATRY_AGAIN;
    status = notFound ? SocketStatus{HttpError::HostNotFound, SocketErrorText(rc, "Host not found: " + host)}
                      : FromWsa(rc, "resolve");
    return {};
  }
  // Frees the system's list on return, after CopyAddresses has taken its own copy of the address
  // bytes.
  std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> list(found, &::freeaddrinfo);
  return CopyAddresses(list.get());
}

std::unique_ptr<Connection> ConnectTo(const SocketAddress& address, std::chrono::milliseconds timeout,
                                      SocketStatus& status, const std::atomic<bool>* cancel) {
  ScopedSocket s(::socket(address.Family, address.SocketType, address.Protocol));
  if (!s) {
    status = FromWsa(::WSAGetLastError(), "socket");
    return nullptr;
  }
  // Has to come before connect: on a blocking socket connect would hold the thread, and neither
  // `timeout` nor the cancel flag could end it.
  u_long nonBlocking = 1;
  ::ioctlsocket(s.Get(), FIONBIO, &nonBlocking);
  BOOL one = TRUE;
  ::setsockopt(s.Get(), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
  const auto* target = reinterpret_cast<const sockaddr*>(address.Bytes.data());
  if (::connect(s.Get(), target, static_cast<int>(address.Bytes.size())) != 0) {
    const int error = ::WSAGetLastError();
    // WSAEWOULDBLOCK is how Winsock says that a non-blocking connect is under way; other errors
    // are final.
    if (error != WSAEWOULDBLOCK) {
      status = FromWsa(error, "connect");
      return nullptr;
    }
    // `timeout` is the sole time limit here, as Connect has already shortened it when the
    // request's deadline comes sooner.
    const int r = WaitFor(s.Get(), true, Clock::now() + timeout, cancel);
    if (r == kWaitCancelled) {
      status = CancelledStatus("connect");
      return nullptr;
    }
    if (r == 0) {
      status = TimedOut("connect");
      return nullptr;
    }
    int soError = 0;
    int len = sizeof soError;
    // WaitFor gives 1 for a failed connect too, so SO_ERROR decides: 0 means connected, and
    // WSAECONNREFUSED, for one, becomes a Connect failure.
    if (r < 0 || ::getsockopt(s.Get(), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&soError), &len) != 0)
      soError = ::WSAGetLastError();
    if (soError != 0) {
      status = FromWsa(soError, "connect");
      return nullptr;
    }
  }
  return std::make_unique<WinConnection>(std::move(s), cancel);
}

}  // namespace vx::net
