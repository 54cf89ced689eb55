"""Command line of the test host.  First lines printed (flushed at once):
    TESTHOST LISTENING <address> <port>
    TESTHOST CERT <DER certificate in upper-case hex>     (not with --plain)
then one "TESTHOST <EVENT> <connection> ..." line per event; a session's are
    SESSION <conn> sid=match|mismatch|unchecked
    HANDSHAKE <conn> <hex of the client's second text>
    REPLY <conn> <keyword>            (each reply record sent)
    SESSIONSTART <conn>
    PACKET <conn> <channel> <type> <length>   (each packet the client sent)
    CONTROL <conn> <type> <length>            (each control message)
    KEY, MOUSE, SPECIAL <conn> ...            (input packets decoded: inputs.py)
    STEP, EXPECT, BARRIER, SCRIPT-DONE <conn> ...  (the session script)
    DESKTOP-START <conn> frames=N     (a DESKTOP step's frames are encoded; the clock starts)
    DESKTOP, REPLAY <conn> ok|FAILED frames=N bytes=B seconds=S (DESKTOP: after FAILED
                                      ": <why>", e.g. no echo of frame N within S s)
    CLOSED <conn> <why>               (a script step's send that outlasted the read
                                      time-out: "time-out in step <step>")
    TLS <conn> version=<v> resumed=yes|no, TLSFAILED <conn> resumed=yes|no (the handshake)
    TAKEOVER, TAKEOVERHOLD, OFFERED, SWITCHED, STREAM, STREAMIN, STREAMOUT <conn> ...
                                      (takeover.py)"""

import argparse
import ipaddress
import os
import signal
import sys
import threading

from . import channel, handshake, script, session, session_script, tls
from .server import HostConfig, TestHost

EPILOG = ("Negotiation script steps (one per --step, or one per line of --script FILE):\n" +
          script.__doc__.split("Words are separated", 1)[1].split("\n", 2)[2] +
          "\nSession script steps (one per --session-step, or one per line of --session-script FILE):\n" +
          session_script.__doc__.split("\n\n", 1)[1])


def _three_lines(text):
    parts = text.split("|")
    if len(parts) != 3:
        raise argparse.ArgumentTypeError("expected three texts separated by '|'")
    return tuple(parts)


def _reply(text):
    try:
        return handshake.parse_reply(text)
    except ValueError as err:
        raise argparse.ArgumentTypeError(str(err))


def _host_port(text):
    host, sep, port = text.rpartition(":")
    if not sep:
        raise argparse.ArgumentTypeError("expected HOST:PORT")
    return host, int(port)


def build_parser():
    p = argparse.ArgumentParser(prog="main.py", formatter_class=argparse.RawDescriptionHelpFormatter,
                                description="TLS test host: raw-SSL request, SETCID, the host side of the "
                                            "NAT-traversal negotiation and of the session (handshake, "
                                            "channel frames, packets), driven by scripts.",
                                epilog=EPILOG)
    p.add_argument("--bind", default="127.0.0.1", help="address to listen on (default 127.0.0.1)")
    p.add_argument("--port", type=int, default=0, help="TCP port (default: a free port)")
    p.add_argument("--cert", help="PEM certificate (default: generate a self-signed one)")
    p.add_argument("--key", help="PEM private key (default: in --cert, or generated)")
    p.add_argument("--shared-key", metavar="FILE",
                   help="without --cert: a new certificate over the RSA key in FILE, made first when "
                        "missing (tests share one key: making it is the slow part of a start)")
    p.add_argument("--plain", action="store_true", help="no TLS at all")
    p.add_argument("--tls-min", default="1.2", choices=("1.0", "1.1", "1.2", "1.3"))
    p.add_argument("--tls-max", default="1.3", choices=("1.0", "1.1", "1.2", "1.3"))
    p.add_argument("--ciphers", default=tls.DEFAULT_CIPHERS,
                   help="OpenSSL cipher list below TLS 1.3 (default %s)" % tls.DEFAULT_CIPHERS)
    p.add_argument("--no-resume", action="store_true",
                   help="the second handshake after RAWSSLREQ does not resume the session")
    p.add_argument("--session-id", help="expected session id (only match/mismatch is printed)")
    p.add_argument("--session-id-file",
                   help="file whose first line is the expected session id (kept off the command line, "
                        "which other users of the machine can read)")
    p.add_argument("--rawssl-reply", type=_three_lines, default=("OK", "", ""),
                   help="three reply lines to RAWSSLREQ, '|'-separated (default 'OK||')")
    p.add_argument("--takeover-reply", type=_three_lines, action="append", default=[],
                   help="three reply lines to NATUDPTAKEOVER (repeatable: used in turn, the last one for "
                        "every later request; default 'OK||')")
    p.add_argument("--takeover-level", type=int, default=2,
                   help="the client's takeover level: at 2 and above 'SYNC' is read after 'OK' (default 2)")
    p.add_argument("--sync-reply", default="SYNC",
                   help="the line that answers 'SYNC', with backslash escapes; 'none' answers nothing "
                        "(default 'SYNC')")
    p.add_argument("--takeover-hold", metavar="FILE",
                   help="answer NATUDPTAKEOVER only once FILE exists (TAKEOVERHOLD <conn> on, then off); "
                        "the test makes it")
    p.add_argument("--relay-end", choices=("close_notify", "fin"), default="close_notify",
                   help="how the relayed connection ends at a takeover (default close_notify)")
    p.add_argument("--echo", action="store_true", help="answer lines the host does not know with themselves")
    p.add_argument("--step", action="append", default=[], help="one negotiation step (repeatable)")
    p.add_argument("--script", help="file with one negotiation step per line")
    p.add_argument("--silent-after", type=int, help="send nothing more after N lines on a connection")
    p.add_argument("--malformed", choices=channel.MALFORMED_KINDS, help="malformed line framing")
    p.add_argument("--io-timeout", type=float, default=30.0, help="read time-out in seconds (default 30)")
    p.add_argument("--rcvbuf", type=int, metavar="BYTES",
                   help="receive buffer of the connections (SO_RCVBUF; default: the system's)")
    p.add_argument("--mss", type=int, metavar="BYTES",
                   help="largest TCP segment of the connections (TCP_MAXSEG): with a small one and a small "
                        "--rcvbuf, a client that the host stops reading fills up after a few tens of KB")
    p.add_argument("--mm-server", type=_host_port, help="mediator HOST:PORT for GOMM")
    p.add_argument("--mm-sid", help="matchmaker session id (32 hex digits) for GOMM")
    p.add_argument("--mm-timeout-ms", type=int, default=10000, help="rendezvous time limit (default 10000)")
    p.add_argument("--reply", action="append", type=_reply, default=[],
                   help="a session handshake reply record 'KEYWORD|line2|line3[|more lines]' (repeatable, "
                        "sent in order; default 'OK||'); the session starts after an OK record")
    p.add_argument("--reply-delay", type=int, default=0, metavar="MS", help="pause before each reply record")
    p.add_argument("--no-reply", action="store_true", help="answer the session handshake with nothing")
    p.add_argument("--session-step", action="append", default=[], help="one session script step (repeatable)")
    p.add_argument("--session-script", help="file with one session script step per line")
    p.add_argument("--replay", metavar="FILE",
                   help="after the session steps, send the frames of this replay file (REPLAY FILE)")
    p.add_argument("--rate", type=float, metavar="FPS",
                   help="frames a second of the DESKTOP steps that give no rate= (0: as fast as the client "
                        "takes them; default: each frame waits for its echo)")
    p.add_argument("--keepalive", type=float, default=session.KEEPALIVE_SECONDS,
                   help="seconds without sending before a keep-alive (default %g)" % session.KEEPALIVE_SECONDS)
    p.add_argument("--capture", help="append what clients send in sessions to this file (hex lines)")
    p.add_argument("--mm-bind", default="127.0.0.1", help="local address of the host-role rendezvous")
    p.add_argument("--mm-allow", action="append", default=[], metavar="NET",
                   help="an IPv4 network besides loopback that the rendezvous may send to (repeatable)")
    p.add_argument("--kmtool", help="kmtool binary: after a rendezvous, serve the client over xtcp "
                                    "(kmtool xtcp-bridge) instead of the echo test")
    p.add_argument("--lifetime", type=float, default=0, help="exit after this many seconds (0: until killed)")
    return p


def config_from(args):
    if args.script and args.step:
        raise ValueError("give --script or --step, not both")
    if args.script:
        steps = script.load(args.script)
    elif args.step:
        steps = [script.parse_step(s) for s in args.step]
    else:
        steps = None
    if args.session_script and args.session_step:
        raise ValueError("give --session-script or --session-step, not both")
    if args.session_script:
        session_steps = session_script.load(args.session_script)
    else:
        session_steps = [session_script.parse_step(s) for s in args.session_step]
    if args.replay:
        session_steps.append(session_script.parse_step("REPLAY " + args.replay))
    if args.rate is not None and not 0 <= args.rate < float("inf"):
        raise ValueError("--rate must be 0 or more")
    if args.keepalive <= 0:
        raise ValueError("--keepalive must be positive")
    for name, value in (("--rcvbuf", args.rcvbuf), ("--mss", args.mss)):
        if value is not None and value <= 0:
            raise ValueError("%s must be positive" % name)
    mm_sid = None
    if args.mm_server:
        if not args.mm_sid:
            raise ValueError("--mm-server needs --mm-sid")
        mm_sid = bytes.fromhex(args.mm_sid)
        if len(mm_sid) != 16:
            raise ValueError("--mm-sid must be 32 hex digits")
    session_id = args.session_id
    if args.session_id_file:
        if session_id is not None:
            raise ValueError("give --session-id or --session-id-file, not both")
        with open(args.session_id_file, encoding="utf-8") as f:
            session_id = f.readline().rstrip("\r\n")
    for network in args.mm_allow:
        ipaddress.IPv4Network(network)  # a bad one is refused here, not at the first rendezvous
    return HostConfig(steps=steps, session_id=session_id, rawssl_reply=args.rawssl_reply,
                      takeover_reply=args.takeover_reply or [("OK", "", "")], resume=not args.no_resume,
                      silent_after=args.silent_after, malformed=args.malformed, plain=args.plain,
                      io_timeout=args.io_timeout, tls_min=args.tls_min, tls_max=args.tls_max, ciphers=args.ciphers,
                      mm_server=args.mm_server, mm_sid=mm_sid, mm_timeout_ms=args.mm_timeout_ms,
                      replies=args.reply or None, reply_delay=args.reply_delay / 1000.0, no_reply=args.no_reply,
                      session_steps=session_steps, keepalive=args.keepalive, capture=args.capture,
                      kmtool=args.kmtool, mm_bind=args.mm_bind, mm_allow=args.mm_allow,
                      takeover_level=args.takeover_level, sync_reply=None if args.sync_reply == "none" else script.raw_bytes(args.sync_reply),
                      takeover_hold=args.takeover_hold, relay_end=args.relay_end, echo=args.echo, rate=args.rate, rcvbuf=args.rcvbuf, mss=args.mss)


def _end_at_once_on_sigterm(host):
    """SIGTERM, how the suites stop a host, still ends it at once, but first removes the
    certificate and key it generated: the default action left their folder behind."""
    def end(*_):
        if host.certs:
            host.certs.cleanup()
        os._exit(128 + signal.SIGTERM)
    signal.signal(signal.SIGTERM, end)


def main(argv=None):
    args = build_parser().parse_args(argv)
    try:
        config = config_from(args)
        certs = None
        if args.cert and not args.plain:
            certs = tls.CertificateFiles(args.cert, args.key)
        elif args.shared_key and not args.plain:
            certs = tls.CertificateFiles(shared_key=args.shared_key)
        host = TestHost(config, certs, args.bind, args.port)
    except (ValueError, OSError) as err:
        print("error: %s" % err, file=sys.stderr, flush=True)
        return 2
    _end_at_once_on_sigterm(host)
    address, port = host.address
    print("TESTHOST LISTENING %s %d" % (address, port), flush=True)
    if host.certs:
        print("TESTHOST CERT %s" % host.certs.der_hex, flush=True)
    if args.lifetime > 0:
        threading.Timer(args.lifetime, host.stop).start()
    try:
        host.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        host.close()
        if certs:
            certs.cleanup()
    return 0
