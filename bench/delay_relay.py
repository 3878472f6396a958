#!/usr/bin/env python3
"""A TCP relay on loopback that delays every byte by a set time each way.

    bench/delay_relay.py --target-port PORT --delay-ms MS [--listen-port 0]
                         [--port-file FILE] [--time-limit SECONDS]

Accepts connections on 127.0.0.1 and forwards each one to the target port on
127.0.0.1. Whatever arrives from either side is sent on MS milliseconds after
it arrived, so a request and its reply take 2 x MS longer than direct: a
server that far away. Data keeps flowing while it waits (a stream of 1 MB is
delayed by MS, not MS per piece), the order of the bytes is kept, and a side
that half-closes is half-closed on the other side after the same delay.

Writes the listening port to FILE (or prints it) once it accepts. Stops by
itself after SECONDS (default 600) or on SIGTERM/SIGINT, closing every
connection. Only loopback addresses are used.
"""
import argparse
import asyncio
import collections
import os
import selectors
import signal
import socket
import sys

HOST = "127.0.0.1"
CHUNK = 64 * 1024
# A direction stops reading while this much waits to be sent, so a fast
# sender cannot make the relay hold a whole download in memory.
QUEUE_LIMIT = 4 * 1024 * 1024


class Direction:
    """One direction of one connection: bytes in, the same bytes out later."""

    def __init__(self, reader, writer, delay):
        self.reader = reader
        self.writer = writer
        self.delay = delay
        self.queue = collections.deque()  # (due time, bytes); b"" stands for the end
        self.queued = 0
        self.arrived = asyncio.Event()
        self.room = asyncio.Event()
        self.room.set()

    async def read_side(self):
        loop = asyncio.get_running_loop()
        try:
            while True:
                await self.room.wait()
                data = await self.reader.read(CHUNK)
                self.queue.append((loop.time() + self.delay, data))
                self.queued += len(data)
                if self.queued > QUEUE_LIMIT:
                    self.room.clear()
                self.arrived.set()
                if not data:
                    return
        except (ConnectionError, OSError):
            self.queue.append((loop.time(), None))  # reset: pass it on at once
            self.arrived.set()

    async def write_side(self):
        loop = asyncio.get_running_loop()
        while True:
            while not self.queue:
                self.arrived.clear()
                await self.arrived.wait()
            due, data = self.queue.popleft()
            wait = due - loop.time()
            if wait > 0:
                await asyncio.sleep(wait)
            if data is None:
                raise ConnectionResetError("the other side reset the connection")
            if not data:
                if self.writer.can_write_eof():
                    self.writer.write_eof()
                return
            self.writer.write(data)
            await self.writer.drain()
            self.queued -= len(data)
            if self.queued <= QUEUE_LIMIT // 2:
                self.room.set()


def no_delay(writer):
    sock = writer.get_extra_info("socket")
    if sock is not None:
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)


class Relay:
    def __init__(self, target_port, delay):
        self.target_port = target_port
        self.delay = delay
        self.tasks = set()

    async def handle(self, client_reader, client_writer):
        task = asyncio.current_task()
        self.tasks.add(task)
        server_writer = None
        try:
            server_reader, server_writer = await asyncio.open_connection(HOST, self.target_port)
            no_delay(client_writer)
            no_delay(server_writer)
            up = Direction(client_reader, server_writer, self.delay)
            down = Direction(server_reader, client_writer, self.delay)
            # A reset on either side ends all four pumps at once.
            async with asyncio.TaskGroup() as group:
                for pump in (up.read_side, up.write_side, down.read_side, down.write_side):
                    group.create_task(pump())
        except (ConnectionError, OSError, ExceptionGroup):
            pass
        finally:
            for writer in (client_writer, server_writer):
                if writer is not None:
                    writer.close()
            self.tasks.discard(task)


async def serve(args):
    relay = Relay(args.target_port, args.delay_ms / 1000.0)
    server = await asyncio.start_server(relay.handle, HOST, args.listen_port, reuse_address=True)
    port = server.sockets[0].getsockname()[1]
    if args.port_file:
        tmp = args.port_file + ".tmp"
        with open(tmp, "w") as f:
            f.write(f"{port}\n")
        os.replace(tmp, args.port_file)
    else:
        print(port, flush=True)
    stop = asyncio.Event()
    loop = asyncio.get_running_loop()
    for sig in (signal.SIGTERM, signal.SIGINT):
        loop.add_signal_handler(sig, stop.set)
    try:
        await asyncio.wait_for(stop.wait(), args.time_limit)
    except asyncio.TimeoutError:
        print(f"delay_relay: time limit of {args.time_limit:g} s reached", file=sys.stderr)
    server.close()
    for task in list(relay.tasks):
        task.cancel()
    await asyncio.gather(*relay.tasks, return_exceptions=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--target-port", type=int, required=True)
    parser.add_argument("--delay-ms", type=float, required=True, help="one-way delay; the round trip gains twice this")
    parser.add_argument("--listen-port", type=int, default=0)
    parser.add_argument("--port-file")
    parser.add_argument("--time-limit", type=float, default=600)
    args = parser.parse_args()
    if not (0 < args.target_port < 65536 and 0 <= args.listen_port < 65536):
        parser.error("ports must be between 1 and 65535")
    if not (0 <= args.delay_ms <= 10_000):
        parser.error("the delay must be between 0 and 10000 ms")
    if not (0 < args.time_limit <= 24 * 3600):
        parser.error("the time limit must be between 0 and 86400 s")
    # select() takes its time-out in microseconds, epoll in whole
    # milliseconds rounded up: with epoll every delay came out 1-2 ms long.
    with asyncio.Runner(loop_factory=lambda: asyncio.SelectorEventLoop(selectors.SelectSelector())) as runner:
        runner.run(serve(args))


if __name__ == "__main__":
    main()
