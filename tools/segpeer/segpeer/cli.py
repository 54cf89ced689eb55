"""Command line of the segment peer.

  main.py serve [--bind IP:PORT] [--peer IP:PORT] [--tuple SRC_IP:PORT DST_IP:PORT]
      the peer (see peer.py for its lines and commands)
  main.py checksum
      reads one hex datagram a line, prints its RFC 1071 checksum as 0xNNNN (the
      reference for the stack's own checksum code)
"""

import argparse
import signal
import sys

from . import peer, wire


def _endpoint(text):
    host, _, port = text.rpartition(":")
    return host or "127.0.0.1", int(port)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="verb")
    serve = sub.add_parser("serve", help="the segment peer on a UDP socket")
    serve.add_argument("--bind", default="127.0.0.1:0")
    serve.add_argument("--peer")
    serve.add_argument("--tuple", nargs=2, metavar=("SRC", "DST"))
    sub.add_parser("checksum", help="checksums of hex lines on standard input")
    args = parser.parse_args(argv)

    if args.verb == "checksum":
        for line in sys.stdin:
            line = line.strip()
            if line:
                print("0x%04x" % wire.checksum(bytes.fromhex(line)))
        return 0

    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    bind = _endpoint(args.bind) if args.verb == "serve" else ("127.0.0.1", 0)
    the_peer = _endpoint(args.peer) if getattr(args, "peer", None) else None
    src = dst = None
    if getattr(args, "tuple", None):
        src, dst = (_endpoint(text) for text in args.tuple)
    peer.SegmentPeer(bind, the_peer, src, dst).run()
    return 0
