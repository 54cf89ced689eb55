#!/usr/bin/env python3
"""A UDP relay that spoils the path between two xtcp endpoints, reproducibly.

    main.py --to HOST:PORT [--port P] [--loss F] [--dup F] [--reorder F] [--late LO:HI]
            [--delay MS] [--seed N]

Listens on 127.0.0.1:P (0: any free port) and prints "RELAY LISTENING 127.0.0.1 <port>".
The first datagram's source becomes the client; its datagrams go to HOST:PORT from a
socket of the relay's own, and the answers go back to the client. An xtcp segment names
its ends in its own header, and the far side takes the relay's socket for the client:
so the client's TCP port in each segment is rewritten to the relay's port on the way
there and back again on the way back, with the datagram checksum updated (RFC 1624). Each datagram, in
either direction, is dropped with probability --loss, sent twice with --dup, or held
back behind the next datagram of its direction (at most 20 ms) with --reorder; with
--late LO:HI a datagram picked by --reorder is instead held for a uniform LO to HI ms,
and --delay adds MS to every datagram (a long path; each direction). The random source is
seeded, so a run can be repeated. At the end (SIGTERM or SIGINT) it prints one
"RELAY STATS ..." line.
"""

import argparse
import heapq
import itertools
import random
import select
import signal
import socket
import sys
import time

HOLD_SECONDS = 0.02


class Direction:
    def __init__(self, name, sock, rng, args):
        self.name = name
        self.sock = sock
        self.rng = rng
        self.args = args
        self.held = None  # (datagram, address, since)
        self.counts = {"in": 0, "lost": 0, "dup": 0, "late": 0}
        self.delayed = []  # heap of (due, order, datagram, address)
        self.order = itertools.count()

    def send(self, data, address, extra=0.0):
        delay = self.args.delay / 1000.0 + extra
        if delay > 0:
            heapq.heappush(self.delayed, (time.monotonic() + delay, next(self.order), data, address))
            return
        self.put(data, address)

    def put(self, data, address):
        try:
            self.sock.sendto(data, address)
        except OSError:
            pass  # a full buffer is loss too

    def flush_delayed(self):
        """Sends what is due; the seconds until the next one is (None: nothing waits)."""
        now = time.monotonic()
        while self.delayed and self.delayed[0][0] <= now:
            _, _, data, address = heapq.heappop(self.delayed)
            self.put(data, address)
        return self.delayed[0][0] - now if self.delayed else None

    def carry(self, data, address):
        self.counts["in"] += 1
        draw = self.rng.random()
        if draw < self.args.loss:
            self.counts["lost"] += 1
            return
        draw -= self.args.loss
        if draw < self.args.dup:
            self.counts["dup"] += 1
            self.send(data, address)
            self.send(data, address)
            self.release()
            return
        draw -= self.args.dup
        if draw < self.args.reorder and self.args.late is not None:
            self.counts["late"] += 1
            low, high = self.args.late
            self.send(data, address, self.rng.uniform(low, high) / 1000.0)
            return
        if draw < self.args.reorder and self.held is None:
            self.counts["late"] += 1
            self.held = (data, address, time.monotonic())
            return
        self.send(data, address)
        self.release()

    def release(self, only_expired=False):
        if self.held is None:
            return
        data, address, since = self.held
        if only_expired and time.monotonic() - since < HOLD_SECONDS:
            return
        self.held = None
        self.send(data, address)


SUM_OFFSET = 10
SPORT_OFFSET = 20
DPORT_OFFSET = 22


def ones_add(a, b):
    s = a + b
    return (s & 0xFFFF) + (s >> 16)


def rewrite_port(data, offset, old, new):
    """The segment with the port at offset changed from old to new (when it is old)."""
    if len(data) < 40 or int.from_bytes(data[offset:offset + 2], "big") != old:
        return data
    d = bytearray(data)
    d[offset:offset + 2] = new.to_bytes(2, "big")
    checksum = int.from_bytes(d[SUM_OFFSET:SUM_OFFSET + 2], "big")
    if checksum != 0:
        # HC' = ~(~HC + ~m + m')
        s = ones_add(ones_add(~checksum & 0xFFFF, ~old & 0xFFFF), new)
        d[SUM_OFFSET:SUM_OFFSET + 2] = (~s & 0xFFFF).to_bytes(2, "big")
    return bytes(d)


def parse_range(text):
    low, _, high = text.partition(":")
    return (float(low), float(high or low))


def parse_address(text):
    host, _, port = text.rpartition(":")
    return (host or "127.0.0.1", int(port))


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--to", required=True, type=parse_address)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--loss", type=float, default=0.0)
    parser.add_argument("--dup", type=float, default=0.0)
    parser.add_argument("--reorder", type=float, default=0.0)
    parser.add_argument("--late", type=parse_range, default=None)
    parser.add_argument("--delay", type=float, default=0.0)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args(argv)

    front = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    front.bind(("127.0.0.1", args.port))
    back = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    back.bind(("127.0.0.1", 0))
    for s in (front, back):
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4 << 20)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, 4 << 20)
    back_port = back.getsockname()[1]
    rng = random.Random(args.seed)
    forward = Direction("forward", back, rng, args)
    backward = Direction("backward", front, rng, args)
    client = None

    running = [True]

    def stop(*_):
        running[0] = False

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    print("RELAY LISTENING 127.0.0.1 %d" % front.getsockname()[1], flush=True)
    while running[0]:
        waits = [w for w in (forward.flush_delayed(), backward.flush_delayed()) if w is not None]
        try:
            ready, _, _ = select.select([front, back], [], [], min([HOLD_SECONDS / 2] + waits))
        except InterruptedError:
            continue
        for s in ready:
            try:
                data, source = s.recvfrom(65536)
            except OSError:
                continue
            if s is front:
                if client is None:
                    client = source
                if source == client:
                    data = rewrite_port(data, SPORT_OFFSET, client[1], back_port)
                    forward.carry(data, args.to)
            elif source == args.to and client is not None:
                data = rewrite_port(data, DPORT_OFFSET, back_port, client[1])
                backward.carry(data, client)
        forward.release(only_expired=True)
        backward.release(only_expired=True)
    for d in (forward, backward):
        print("RELAY STATS %s %s" % (d.name, " ".join("%s=%d" % kv for kv in d.counts.items())), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
