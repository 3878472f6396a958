#pragma once
// An in-process HTTP-ish server on 127.0.0.1 for fault tests. Usage:
//
//   vx::test::ScriptedServer server([](vx::test::ScriptedConnection& c) {
//     if (c.ReadRequest().empty()) return;          // the head, up to CR LF CR LF
//     c.Write("HTTP/1.1 200 OK\r\nContent-Len");    // split writes,
//     c.Pause(std::chrono::milliseconds(50));       // pauses,
//     c.Write("gth: 2\r\n\r\nhi");
//     // c.Reset(); c.Close(); or just return: returning closes the connection
//   });
//   client.Get(server.Url("a.txt"), sink);
//   EXPECT_EQ(server.ConnectionCount(), 1);
//   EXPECT_EQ(server.Requests()[0].substr(0, 14), "GET /a.txt HTT");
//
// The server listens from construction on an ephemeral port and runs the
// handler once per accepted connection, each on its own thread. The
// destructor stops accepting, wakes handlers blocked in ReadRequest or Pause,
// and joins every thread. Staying silent = Pause() for longer than the
// client's read time-out.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/loopback_socket.h"

namespace vx::test {

class ScriptedServer;

class ScriptedConnection {
 public:
  // Reads one request head (through the blank line) and records it; a request
  // body is not read. Returns "" when the peer closed, the wait ran out or
  // the server is stopping. Bytes after the head stay buffered for the next call.
  std::string ReadRequest(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  bool Write(std::string_view bytes);
  // Writes the bytes in pieces of `pieceSize`, pausing between pieces.
  bool WriteInPieces(std::string_view bytes, std::size_t pieceSize,
                     std::chrono::milliseconds pause = std::chrono::milliseconds(0));
  // Sleeps, returning early (false) when the server is stopping.
  bool Pause(std::chrono::milliseconds duration);
  // Waits until the peer closes its side; false on time-out or stop.
  bool WaitForPeerClose(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Orderly close (FIN) now.
  void Close();
  // Abortive close (RST) now.
  void Reset();
  // 0 for the first connection the server accepted, 1 for the next, ...
  int Index() const { return index_; }

  ~ScriptedConnection();

 private:
  friend class ScriptedServer;
  ScriptedConnection(ScriptedServer& server, loopback::RawSocket socket, int index)
      : server_(server), socket_(socket), index_(index) {}
  ScriptedServer& server_;
  loopback::RawSocket socket_;
  int index_;
  std::string pending_;
};

class ScriptedServer {
 public:
  using Handler = std::function<void(ScriptedConnection&)>;
  explicit ScriptedServer(Handler handler);
  ~ScriptedServer();
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;

  int Port() const { return port_; }
  // "http://127.0.0.1:PORT/" + path.
  std::string Url(std::string_view path = "") const;
  int ConnectionCount() const { return connections_.load(); }
  // Every request head read so far, in arrival order.
  std::vector<std::string> Requests() const;
  bool Stopping() const { return stopping_.load(); }

 private:
  friend class ScriptedConnection;
  void AcceptLoop();
  void Record(std::string request);

  Handler handler_;
  loopback::RawSocket listener_ = loopback::kNoSocket;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  std::vector<std::thread> workers_;
  std::thread acceptor_;
};

}  // namespace vx::test
