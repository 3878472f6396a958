#pragma once
// Minimal loopback socket calls for the test helpers (the scripted server).
// Handles are plain integers here so portable test code needs no system
// headers; the platform files own them through vx::ScopedSocket.
#include <cstddef>
#include <cstdint>

namespace vx::test::loopback {

using RawSocket = std::uintptr_t;
inline constexpr RawSocket kNoSocket = ~RawSocket{0};

// Listens on 127.0.0.1 with an ephemeral port; kNoSocket on failure.
RawSocket Listen(int& port);
// 1 readable (or a pending connection), 0 time-out, -1 error.
int WaitReadable(RawSocket socket, int milliseconds);
RawSocket Accept(RawSocket listener);
// Bytes read, 0 when the peer closed, -1 on error.
long Receive(RawSocket socket, char* buffer, std::size_t size);
bool SendAll(RawSocket socket, const char* data, std::size_t size);
// Closes so that the peer sees a reset rather than an orderly close.
void CloseWithReset(RawSocket socket);
void Close(RawSocket socket);

}  // namespace vx::test::loopback
