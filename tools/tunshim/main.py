#!/usr/bin/env python3
"""A TUN shim that makes the kernel's own TCP an xtcp peer (root only).

    main.py --tun DEV --listen ADDR:PORT (--kernel ADDR:PORT | --xtcp ADDR:PORT)
            --xtcp-as ADDR [--loss F] [--seed N]

Attaches to the TUN device DEV (made beforehand, for example with "ip tuntap add DEV
mode tun", and given an address on the kernel's side) and listens for xtcp datagrams on
UDP ADDR:PORT; prints "SHIM LISTENING <addr> <port>".

With --kernel, xtcp connects out to a kernel listener: the first datagram's source is the
xtcp endpoint. Each of its segments goes to the TUN device as a plain IPv4/TCP packet from
--xtcp-as to the kernel's listener --kernel; the kernel's answers come back from the
device and go to the xtcp endpoint as datagrams of the stack's format, from the shim's
UDP address and port.

With --xtcp, a kernel client connects in to an xtcp listener at that UDP address: the
client connects to --xtcp-as (any port), and the first packet the device delivers names
the client. Its segments go to the xtcp listener as datagrams from the shim's UDP address
and port to the listener's (the TCP ports are the UDP ports, as the stack's own are); the
listener's answers go back to the client from --xtcp-as and the port it connected to.

One segment per datagram, one datagram per packet. Each segment,
in either direction, is dropped with probability --loss (a seeded random source, so a
run can be repeated). At the end (SIGTERM or SIGINT) it prints one "SHIM STATS <side>
..." line for each side's segments (see tunshim/watch.py) and a "SHIM REFUSED n" line.
"""

import argparse
import errno
import fcntl
import os
import random
import select
import signal
import socket
import struct
import sys

from tunshim import translate, watch

TUNSETIFF = 0x400454CA
IFF_TUN = 0x0001
IFF_NO_PI = 0x1000
BURST = 64  # packets taken from one source before looking at the other


def parse_address(text):
    host, _, port = text.rpartition(":")
    return (host, int(port))


def open_tun(name):
    fd = os.open("/dev/net/tun", os.O_RDWR | os.O_NONBLOCK | os.O_CLOEXEC)
    fcntl.ioctl(fd, TUNSETIFF, struct.pack("16sH", name.encode(), IFF_TUN | IFF_NO_PI))
    return fd


class Shim:
    def __init__(self, args, tun, udp):
        self.args = args
        self.tun = tun
        self.udp = udp
        self.rng = random.Random(args.seed)
        self.xtcp = watch.Sender("xtcp")
        self.kernel = watch.Sender("kernel")
        self.refused = 0
        self.endpoint = None  # the xtcp side's UDP address
        self.toward_kernel = None
        self.toward_xtcp = None
        if args.xtcp:
            self.endpoint = args.xtcp
            shim_address, shim_port = udp.getsockname()
            self.toward_xtcp = translate.Ends(shim_address, args.xtcp[0], sport=shim_port, dport=args.xtcp[1])

    def carry(self, side, send, *what):
        """Sends unless the injected drop takes it; a full queue or buffer is loss too."""
        if self.args.loss > 0 and self.rng.random() < self.args.loss:
            side.counts["lost"] += 1
            return
        try:
            send(*what)
        except OSError:
            pass

    def from_xtcp(self, datagram, source):
        if self.args.kernel and self.endpoint is None and len(datagram) >= translate.wire.MIN_DATAGRAM:
            # The xtcp side names itself and the shim in its segments; the answers must
            # carry the same names back.
            self.endpoint = source
            own_address, xtcp_address = socket.inet_ntoa(datagram[16:20]), socket.inet_ntoa(datagram[12:16])
            shim_port = struct.unpack_from("!H", datagram, translate.DPORT_OFFSET)[0]
            self.toward_kernel = translate.Ends(self.args.xtcp_as, self.args.kernel[0], dport=self.args.kernel[1])
            self.toward_xtcp = translate.Ends(own_address, xtcp_address, sport=shim_port)
        if source != self.endpoint or self.toward_kernel is None:
            self.refused += 1
            return
        packet = translate.to_kernel(datagram, self.toward_kernel)
        if packet is None:
            self.refused += 1
            return
        self.xtcp.observe(packet, self.kernel)
        self.carry(self.xtcp, os.write, self.tun, packet)

    def from_kernel(self, packet):
        if self.args.xtcp and self.toward_kernel is None and translate.is_tcp_syn(packet):
            # The kernel's client, named by its first SYN: the answers go back to it, from
            # the address and port it connected to.
            client = socket.inet_ntoa(packet[12:16])
            client_port, called_port = struct.unpack_from("!HH", packet, translate.SPORT_OFFSET)
            self.toward_kernel = translate.Ends(self.args.xtcp_as, client, sport=called_port, dport=client_port)
        datagram = translate.to_xtcp(packet, self.toward_xtcp) if self.endpoint else None
        if datagram is None:
            self.refused += 1
            return
        self.kernel.observe(packet, self.xtcp)
        self.carry(self.kernel, self.udp.sendto, datagram, self.endpoint)

    def pump(self, ready):
        for _ in range(BURST if self.udp in ready else 0):
            try:
                datagram, source = self.udp.recvfrom(65536)
            except BlockingIOError:
                break
            self.from_xtcp(datagram, source)
        for _ in range(BURST if self.tun in ready else 0):
            try:
                packet = os.read(self.tun, 65536)
            except OSError as e:
                if e.errno in (errno.EAGAIN, errno.EWOULDBLOCK):
                    break
                raise
            self.from_kernel(packet)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tun", required=True)
    parser.add_argument("--listen", required=True, type=parse_address)
    direction = parser.add_mutually_exclusive_group(required=True)
    direction.add_argument("--kernel", type=parse_address)
    direction.add_argument("--xtcp", type=parse_address)
    parser.add_argument("--xtcp-as", required=True)
    parser.add_argument("--loss", type=float, default=0.0)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args(argv)

    tun = open_tun(args.tun)
    udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    udp.bind(args.listen)
    udp.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4 << 20)
    udp.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, 4 << 20)
    udp.setblocking(False)
    shim = Shim(args, tun, udp)

    running = [True]

    def stop(*_):
        running[0] = False

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    print("SHIM LISTENING %s %d" % udp.getsockname(), flush=True)
    while running[0]:
        try:
            ready, _, _ = select.select([udp, tun], [], [], 0.1)
        except InterruptedError:
            continue
        shim.pump(ready)
    for side in (shim.xtcp, shim.kernel):
        print(side.stats_line(), flush=True)
    print("SHIM REFUSED %d" % shim.refused, flush=True)
    os.close(tun)
    return 0


if __name__ == "__main__":
    sys.exit(main())
