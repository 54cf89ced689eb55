"""Command line of the segment peer.

  main.py serve [--bind IP:PORT] [--peer IP:PORT] [--tuple SRC_IP:PORT DST_IP:PORT]
                [--stamp] [--quiet] [--answer [--synack-opts OPTS] [--win N] [--no-fin] [--echo]]
      the peer (see peer.py for its lines, commands and answer mode)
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
    serve.add_argument("--answer", action="store_true", help="answer SYNs, data and FINs as a simple TCP peer")
    serve.add_argument("--synack-opts", default="mss=1460,ws=2,sackok,ts")
    serve.add_argument("--win", type=int, default=65535)
    serve.add_argument("--no-fin", action="store_true", help="acknowledge a FIN without closing our side")
    serve.add_argument("--echo", action="store_true", help="send received data back")
    serve.add_argument("--stamp", action="store_true", help="arrival times (seconds since start) on RECV lines")
    serve.add_argument("--quiet", action="store_true", help="no RECV lines (a long run in answer mode)")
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
    answerer = None
    if getattr(args, "answer", False):
        answerer = peer.Answerer(args.synack_opts, args.win, not args.no_fin, args.echo)
    peer.SegmentPeer(bind, the_peer, src, dst, answerer=answerer, stamp=getattr(args, "stamp", False),
                     quiet=getattr(args, "quiet", False)).run()
    return 0
