#!/usr/bin/env python3
"""The kernel's side of a file exchange: one TCP connection, a file each way.

    file_peer.py (--listen ADDR:PORT | --connect ADDR:PORT) --send FILE --receive FILE
                 [--timeout S]

With --listen, prints "PEER LISTENING <addr> <port>" and accepts one connection; with
--connect, connects to ADDR:PORT (prints "PEER CONNECTED <addr> <port>"). It sends FILE and then shuts
its sending side down, while writing what arrives to the --receive file until the peer's
close. At the end of its sending it prints the connection as "ss -tin" shows it, each line
as "PEER SS <line>"; before closing, the kernel's final TCP_INFO as "PEER TCPINFO
name=value ..." (the negotiated options and the counters ss may leave out) and "PEER DONE
<bytes sent> <bytes received>". Exit 1 on a failure or
when nothing connects within --timeout seconds (default 30).
"""

import argparse
import socket
import struct
import subprocess
import sys
import threading

TCPI_OPTIONS = ((1, "ts"), (2, "sack"), (4, "wscale"), (8, "ecn"))
# (name, offset, format) in struct tcp_info (linux/tcp.h).
TCPI_FIELDS = (("snd_mss", 16, "I"), ("rcv_mss", 20, "I"), ("pmtu", 60, "I"), ("advmss", 84, "I"),
               ("reordering", 88, "I"), ("total_retrans", 100, "I"), ("bytes_acked", 120, "Q"),
               ("bytes_received", 128, "Q"), ("segs_out", 136, "I"), ("segs_in", 140, "I"),
               ("bytes_retrans", 208, "Q"), ("dsack_dups", 216, "I"), ("reord_seen", 220, "I"),
               ("rcv_ooopack", 224, "I"))


def parse_address(text):
    host, _, port = text.rpartition(":")
    return (host, int(port))


def show_ss(peer):
    shown = subprocess.run(["ss", "-tin", "dst", "%s:%d" % peer], capture_output=True, text=True, check=False)
    for line in shown.stdout.splitlines():
        print("PEER SS %s" % line.strip(), flush=True)


def tcp_info_text(conn):
    info = conn.getsockopt(socket.IPPROTO_TCP, socket.TCP_INFO, 256)
    options = ",".join(name for bit, name in TCPI_OPTIONS if info[5] & bit) or "-"
    parts = ["options=%s" % options, "snd_wscale=%d" % (info[6] & 0xF), "rcv_wscale=%d" % (info[6] >> 4)]
    for name, offset, form in TCPI_FIELDS:
        if offset + struct.calcsize(form) <= len(info):
            parts.append("%s=%d" % (name, struct.unpack_from("=" + form, info, offset)[0]))
    return " ".join(parts)


def send_all(conn, peer, path, outcome):
    try:
        with open(path, "rb") as f:
            outcome["sent"] = conn.sendfile(f)
        show_ss(peer)
        conn.shutdown(socket.SHUT_WR)
    except OSError as e:
        outcome["error"] = "send: %s" % e


def accept(address, timeout):
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(address)
    server.listen(1)
    server.settimeout(timeout)
    print("PEER LISTENING %s %d" % server.getsockname(), flush=True)
    try:
        conn, peer = server.accept()
    except socket.timeout:
        print("PEER nothing connected", flush=True)
        return None, None
    finally:
        server.close()
    return conn, peer


def connect(address, timeout):
    try:
        conn = socket.create_connection(address, timeout=timeout)
    except OSError as e:
        print("PEER FAILED connect: %s" % e, flush=True)
        return None, None
    print("PEER CONNECTED %s %d" % address, flush=True)
    return conn, address


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ends = parser.add_mutually_exclusive_group(required=True)
    ends.add_argument("--listen", type=parse_address)
    ends.add_argument("--connect", type=parse_address)
    parser.add_argument("--send", required=True)
    parser.add_argument("--receive", required=True)
    parser.add_argument("--timeout", type=float, default=30.0)
    args = parser.parse_args(argv)

    conn, peer = connect(args.connect, args.timeout) if args.connect else accept(args.listen, args.timeout)
    if conn is None:
        return 1
    conn.settimeout(args.timeout)
    outcome = {"sent": 0}
    sender = threading.Thread(target=send_all, args=(conn, peer, args.send, outcome))
    sender.start()
    received = 0
    try:
        with open(args.receive, "wb") as f:
            while True:
                chunk = conn.recv(1 << 16)
                if not chunk:
                    break
                f.write(chunk)
                received += len(chunk)
    except OSError as e:
        outcome.setdefault("error", "receive: %s" % e)
    sender.join()
    print("PEER TCPINFO %s" % tcp_info_text(conn), flush=True)
    conn.close()
    if "error" in outcome:
        print("PEER FAILED %s" % outcome["error"], flush=True)
        return 1
    print("PEER DONE %d %d" % (outcome["sent"], received), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
