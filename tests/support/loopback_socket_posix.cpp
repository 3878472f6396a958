/*
 * Implements the loopback calls with POSIX sockets. Listen hands out a listener and its port,
 * Accept turns a waiting connection into a second handle, and the caller must end each handle with
 * Close or CloseWithReset. Inside Listen a ScopedSocket owns the socket until every step has
 * worked.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "support/loopback_socket.h"
#include "sys/scoped_handles_posix.h"

namespace vx::test::loopback {
namespace {
int Fd(RawSocket s) { return static_cast<int>(s); }
// Turns each negative descriptor into kNoSocket, so callers test for one failure value.
RawSocket Raw(int fd) { return fd < 0 ? kNoSocket : static_cast<RawSocket>(fd); }
}  // namespace

RawSocket Listen(int& port) {
  ScopedSocket s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!s) return kNoSocket;
  const int one = 1;
  ::setsockopt(s.Get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free port; getsockname below finds out which one.
  addr.sin_port = 0;
  if (::bind(s.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return kNoSocket;
  if (::listen(s.Get(), 64) != 0) return kNoSocket;
  socklen_t len = sizeof addr;
  if (::getsockname(s.Get(), reinterpret_cast<sockaddr*>(&addr), &len) != 0) return kNoSocket;
  port = ntohs(addr.sin_port);
  // Release passes ownership to the caller; the earlier returns leave it with s.
  return Raw(s.Release());
}

int WaitReadable(RawSocket socket, int milliseconds) {
  pollfd p{Fd(socket), POLLIN, 0};
  const int r = ::poll(&p, 1, milliseconds);
  // A signal counts as a time-out, so the wait can end early.
  if (r < 0) return errno == EINTR ? 0 : -1;
  // A hang-up or socket error also gives 1, and the following Receive then reports it.
  return r == 0 ? 0 : 1;
}

// The close-on-exec flag is not inherited from the listener, so it is asked for again.
RawSocket Accept(RawSocket listener) { return Raw(::accept4(Fd(listener), nullptr, nullptr, SOCK_CLOEXEC)); }

long Receive(RawSocket socket, char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t n = ::recv(Fd(socket), buffer, size, 0);
    if (n < 0 && errno == EINTR) continue;
    return static_cast<long>(n);
  }
}

bool SendAll(RawSocket socket, const char* data, std::size_t size) {
  while (size > 0) {
    // MSG_NOSIGNAL makes a send to a closed peer fail with an error where SIGPIPE would end the
    // test program. send may take only part of the data, so the loop goes on with the rest.
    const ssize_t n = ::send(Fd(socket), data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

void CloseWithReset(RawSocket socket) {
  // Linger switched on with zero seconds makes close drop unsent data and reset the connection.
  linger l{1, 0};
  ::setsockopt(Fd(socket), SOL_SOCKET, SO_LINGER, &l, sizeof l);
  ::close(Fd(socket));
}

void Close(RawSocket socket) { ::close(Fd(socket)); }

}  // namespace vx::test::loopback
