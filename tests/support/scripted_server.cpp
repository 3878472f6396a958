/*
 * Plays a scripted HTTP peer on a loopback port. The constructor opens the listener and starts the
 * accept thread, which gives each connection a worker thread that runs the handler on its own
 * ScriptedConnection. Waits for data and pauses go in short slices with a look at the shared stop
 * flag in between, so the destructor can join the threads soon. mutex_ guards the recorded
 * requests and the worker list.
 */
#include "support/scripted_server.h"

#include <algorithm>
#include <stdexcept>

namespace vx::test {
namespace {
// Blocking waits are cut into slices so a stopping server is noticed quickly.
constexpr int kSliceMs = 20;
}  // namespace

ScriptedConnection::~ScriptedConnection() {
  if (socket_ != loopback::kNoSocket) loopback::Close(socket_);
}

std::string ScriptedConnection::ReadRequest(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // The buffer is searched before the socket or the stop flag is looked at, so a second head
    // that came in the same packet is returned without another receive.
    const auto end = pending_.find("\r\n\r\n");
    if (end != std::string::npos) {
      std::string head = pending_.substr(0, end + 4);
      pending_.erase(0, end + 4);
      server_.Record(head);
      return head;
    }
    if (socket_ == loopback::kNoSocket || server_.Stopping()) return {};
    if (std::chrono::steady_clock::now() >= deadline) return {};
    const int ready = loopback::WaitReadable(socket_, kSliceMs);
    if (ready < 0) return {};
    if (ready == 0) continue;
    char buffer[4096];
    const long n = loopback::Receive(socket_, buffer, sizeof buffer);
    if (n <= 0) return {};
    pending_.append(buffer, static_cast<std::size_t>(n));
  }
}

bool ScriptedConnection::Write(std::string_view bytes) {
  if (socket_ == loopback::kNoSocket) return false;
  return loopback::SendAll(socket_, bytes.data(), bytes.size());
}

bool ScriptedConnection::WriteInPieces(std::string_view bytes, std::size_t pieceSize,
                                       std::chrono::milliseconds pause) {
  // A piece size of 0 would never advance the loop.
  pieceSize = std::max<std::size_t>(pieceSize, 1);
  for (std::size_t at = 0; at < bytes.size(); at += pieceSize) {
    if (!Write(bytes.substr(at, pieceSize))) return false;
    if (pause.count() > 0 && !Pause(pause)) return false;
  }
  return true;
}

bool ScriptedConnection::Pause(std::chrono::milliseconds duration) {
  const auto deadline = std::chrono::steady_clock::now() + duration;
  while (std::chrono::steady_clock::now() < deadline) {
    if (server_.Stopping()) return false;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // The last slice is cut to what is left: a pause of 50 ms sleeps about 20, 20 and 10 ms.
    std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(kSliceMs)));
  }
  return true;
}

bool ScriptedConnection::WaitForPeerClose(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (socket_ != loopback::kNoSocket && !server_.Stopping() &&
         std::chrono::steady_clock::now() < deadline) {
    const int ready = loopback::WaitReadable(socket_, kSliceMs);
    if (ready < 0) return true;
    if (ready == 0) continue;
    char buffer[4096];
    // Bytes that still arrive are thrown away; only an end of stream or an error counts as the
    // peer's close.
    if (loopback::Receive(socket_, buffer, sizeof buffer) <= 0) return true;
  }
  return false;
}

void ScriptedConnection::Close() {
  if (socket_ == loopback::kNoSocket) return;
  loopback::Close(socket_);
  // Marks the socket as gone, so the destructor does not close it again and later writes return
  // false.
  socket_ = loopback::kNoSocket;
}

void ScriptedConnection::Reset() {
  if (socket_ == loopback::kNoSocket) return;
  loopback::CloseWithReset(socket_);
  socket_ = loopback::kNoSocket;
}

ScriptedServer::ScriptedServer(Handler handler) : handler_(std::move(handler)) {
  listener_ = loopback::Listen(port_);
  if (listener_ == loopback::kNoSocket)
    throw std::runtime_error("scripted server: cannot listen on 127.0.0.1");
  acceptor_ = std::thread([this] { AcceptLoop(); });
}

ScriptedServer::~ScriptedServer() {
  stopping_ = true;
  // The acceptor is joined first, since it could otherwise add a worker after the list was taken.
  if (acceptor_.joinable()) acceptor_.join();
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(mutex_);
    // The list is taken under the lock but joined without it: a worker may still need mutex_ in
    // Record, and joining while holding it would deadlock.
    workers.swap(workers_);
  }
  for (auto& w : workers) w.join();
  loopback::Close(listener_);
}

std::string ScriptedServer::Url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/" + std::string(path);
}

std::vector<std::string> ScriptedServer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void ScriptedServer::Record(std::string request) {
  std::lock_guard lock(mutex_);
  requests_.push_back(std::move(request));
}

void ScriptedServer::AcceptLoop() {
  while (!stopping_) {
    const int ready = loopback::WaitReadable(listener_, kSliceMs);
    // A time-out and an error both lead back to the check of the stop flag.
    if (ready <= 0) continue;
    const loopback::RawSocket s = loopback::Accept(listener_);
    if (s == loopback::kNoSocket) continue;
    const int index = connections_++;
    std::lock_guard lock(mutex_);
    workers_.emplace_back([this, s, index] {
      ScriptedConnection connection(*this, s, index);
      try {
        handler_(connection);
      } catch (...) {
        // A failing handler must not take the test program down; the
        // client simply sees the connection close.
      }
    });
  }
}

}  // namespace vx::test
