/*
 * Implements the loopback calls with Winsock. Only Listen starts Winsock, so a test that uses
 * these helpers calls it first and gets the other handles from its listener through Accept. The
 * caller owns each handle and ends it with Close or CloseWithReset.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include <mutex>

#include "support/loopback_socket.h"
#include "sys/scoped_handles_win.h"

namespace vx::test::loopback {
namespace {

SOCKET Sock(RawSocket s) { return static_cast<SOCKET>(s); }
// Maps Winsock's own failure value to kNoSocket, the one portable callers test for.
RawSocket Raw(SOCKET s) { return s == INVALID_SOCKET ? kNoSocket : static_cast<RawSocket>(s); }

// Winsock needs one start-up per process; it is never undone because other
// users (the client under test) may still hold sockets at exit.
void EnsureStarted() {
  static std::once_flag once;
  // When several threads call Listen at once, one does the start-up and the others wait until it
  // has finished.
  std::call_once(once, [] {
    WSADATA data;
    ::WSAStartup(MAKEWORD(2, 2), &data);
  });
}

}  // namespace

RawSocket Listen(int& port) {
  EnsureStarted();
  ScopedSocket s(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
  if (!s) return kNoSocket;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free port, which getsockname reads back below.
  addr.sin_port = 0;
  if (::bind(s.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return kNoSocket;
  if (::listen(s.Get(), 64) != 0) return kNoSocket;
  int len = sizeof addr;
  if (::getsockname(s.Get(), reinterpret_cast<sockaddr*>(&addr), &len) != 0) return kNoSocket;
  port = ntohs(addr.sin_port);
  // From here the caller must close the socket; on the earlier returns it stays with s.
  return Raw(s.Release());
}

int WaitReadable(RawSocket socket, int milliseconds) {
  // select changes the set it is given, so the set is built afresh for each call. Winsock ignores
  // the first argument of select.
  fd_set set;
  FD_ZERO(&set);
  FD_SET(Sock(socket), &set);
  // The second field counts microseconds: 1500 ms becomes 1 s and 500,000 µs.
  timeval tv{milliseconds / 1000, (milliseconds % 1000) * 1000};
  const int r = ::select(0, &set, nullptr, nullptr, &tv);
  if (r == SOCKET_ERROR) return -1;
  return r == 0 ? 0 : 1;
}

RawSocket Accept(RawSocket listener) { return Raw(::accept(Sock(listener), nullptr, nullptr)); }

long Receive(RawSocket socket, char* buffer, std::size_t size) {
  // Winsock takes the length as an int, so size must fit in one.
  const int n = ::recv(Sock(socket), buffer, static_cast<int>(size), 0);
  return n == SOCKET_ERROR ? -1 : n;
}

bool SendAll(RawSocket socket, const char* data, std::size_t size) {
  while (size > 0) {
    // send may accept only part of the data; the loop moves on by n and sends the rest.
    const int n = ::send(Sock(socket), data, static_cast<int>(size), 0);
    if (n == SOCKET_ERROR || n == 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

void CloseWithReset(RawSocket socket) {
  // Linger on with a time of zero makes closesocket discard unsent data and reset the connection.
  linger l{1, 0};
  ::setsockopt(Sock(socket), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&l), sizeof l);
  ::closesocket(Sock(socket));
}

void Close(RawSocket socket) { ::closesocket(Sock(socket)); }

}  // namespace vx::test::loopback
