"""Command line: `main.py server ...` runs the mediator, `main.py host ...` runs
one host-role rendezvous.  Every output line starts with MEDIATOR or HOSTPEER
and is flushed at once, so a test can read the port from the first line."""

import argparse
import sys
import threading

from . import hostpeer, server, wire


def _print(line):
    print(line, flush=True)


def _host_port(text):
    host, sep, port = text.rpartition(":")
    if not sep:
        raise argparse.ArgumentTypeError("expected HOST:PORT")
    return host, int(port)


def build_parser():
    parser = argparse.ArgumentParser(
        prog="main.py", description="VuvovEvazo mediator server and host-role peer for tests.")
    sub = parser.add_subparsers(dest="command", required=True)

    srv = sub.add_parser("server", help="run the mediator server",
                         description="Pairs MMCONNECT registrations by session and connection id "
                                     "and answers both sides with MMREQOPEN naming the other.")
    srv.add_argument("--bind", default="127.0.0.1", help="address to bind (default 127.0.0.1)")
    srv.add_argument("--port", type=int, default=0, help="UDP port (default: a free port)")
    srv.add_argument("--port-step", type=int, default=1, help="port step in MMREQOPEN (default 1)")
    srv.add_argument("--port-count", type=int, default=1, help="number of ports in MMREQOPEN (default 1)")
    srv.add_argument("--lifetime", type=float, default=0, help="exit after this many seconds (0: run until killed)")
    srv.add_argument("--allow", action="append", default=[], metavar="NET",
                     help="also answer addresses in this IPv4 network (repeatable; default loopback only)")
    srv.add_argument("--silent", action="store_true", help="never answer a registration")
    srv.add_argument("--abort", action="store_true", help="answer a complete pair with MMABORT")
    srv.add_argument("--malformed", choices=server.MALFORMED_KINDS,
                     help="send malformed datagrams to the client side before the answer")
    srv.add_argument("--malformed-count", type=int, default=1, help="how many malformed datagrams (default 1)")
    srv.add_argument("--malformed-only", action="store_true", help="send only the malformed datagrams")
    srv.add_argument("--wrong-source", action="store_true",
                     help="send answers from a second socket (wrong source port)")
    srv.add_argument("--tcp", choices=server.TCP_MODES,
                     help="ask for a TCP path instead: one side listens, the other connects")
    srv.add_argument("--tcp-wait-ms", type=int, default=3000, help="wait in the TCP requests (default 3000)")
    srv.add_argument("--reqopensend", action="store_true", help="answer with MMREQOPENSEND instead of MMREQOPEN")

    host = sub.add_parser("host", help="run one host-role rendezvous",
                          description="Registers with the mediator in the host role and opens a UDP "
                                      "path to the client side; prints the outcome.")
    host.add_argument("--server", type=_host_port, required=True, help="mediator HOST:PORT")
    host.add_argument("--sid", required=True, help="session id, 32 hex digits")
    host.add_argument("--cid", type=int, required=True, help="connection id")
    host.add_argument("--bind", default="127.0.0.1", help="local address (default 127.0.0.1)")
    host.add_argument("--port", type=int, default=0, help="local UDP port (default: a free port)")
    host.add_argument("--timeout-ms", type=int, default=10000, help="rendezvous time limit (default 10000)")
    host.add_argument("--echo", type=float, default=0, help="after success echo datagrams for N seconds")
    host.add_argument("--allow", action="append", default=[], metavar="NET",
                      help="also send to addresses in this IPv4 network (repeatable; default loopback only)")
    host.add_argument("--silent-to-peer", action="store_true", help="never answer the client side")
    host.add_argument("--malformed-to-peer", action="store_true", help="send a short datagram before each MMOPEN")
    return parser


def run_server(args):
    mb = server.Misbehaviour(silent=args.silent, abort=args.abort, malformed=args.malformed,
                             malformed_count=args.malformed_count, malformed_only=args.malformed_only,
                             wrong_source=args.wrong_source, send_reqopensend=args.reqopensend)
    srv = server.MediatorServer(args.bind, args.port, args.port_step, args.port_count, mb, log=_print,
                                tcp_mode=args.tcp, tcp_wait_ms=args.tcp_wait_ms, allowed=args.allow)
    host, port = srv.address
    _print("MEDIATOR LISTENING %s %d" % (host, port))
    if args.lifetime > 0:
        threading.Timer(args.lifetime, srv.stop).start()
    try:
        srv.serve()
    except KeyboardInterrupt:
        pass
    finally:
        srv.close()
    return 0


def run_host(args):
    sid = wire.parse_sid(args.sid)
    peer = hostpeer.HostPeer(args.server, sid, args.cid, args.bind, args.port, args.timeout_ms,
                             args.silent_to_peer, args.malformed_to_peer, log=_print, allowed=args.allow)
    host, port = peer.address
    _print("HOSTPEER BOUND %s %d" % (host, port))
    try:
        result = peer.run()
    except hostpeer.RendezvousFailed as err:
        _print("HOSTPEER RESULT FAIL %u" % err.code)
        return 1
    _print("HOSTPEER RESULT OK peer=%s:%d local_public=%s:%d transport=%s"
           % (result.peer + result.local_public + (result.transport,)))
    if args.echo > 0:
        hostpeer.echo(result.sock, args.echo, sid, args.cid, log=_print)
    result.sock.close()
    return 0


def main(argv=None):
    args = build_parser().parse_args(argv)
    runner = run_server if args.command == "server" else run_host
    try:
        return runner(args)
    except (ValueError, OSError) as err:
        print("error: %s" % err, file=sys.stderr, flush=True)
        return 2

