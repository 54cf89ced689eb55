#!/usr/bin/env python3
"""xtcp on real paths, against the kernel's TCP in the same run.

    xtcp_paths.py --kmtool PATH [--runs N] [--only NAME ...] [--idle-seconds S]

Every case carries a file each way (16 MiB unless the case says otherwise) between two
kmtool xtcp processes, and, for the loss cases, between two kernel TCP ends (this script
in --kernel-end mode, with xtcp's buffer sizes: 64 KiB to send, 128 KiB to receive)
under the same loss. Everything runs in a network namespace the
script makes (root only; exit 77 without), whose loopback has an MTU of 1500. Loss is a
random drop of the namespace's incoming datagrams (nftables, both directions, so the
sender sees none of it); delay, reordering and duplicates come from the project's UDP
relay (tools/udprelay) between the two xtcp ends. The loopback passes a run of segments
sent at once (xtcp's segmentation offload, the kernel TCP's own) as one packet; while
xtcp runs under loss it cuts them first (gso_max_segs 1), so that the drop takes single
datagrams, as on a real path. Each case runs N times (default 3); the
table shows medians, the ratio to the kernel or to the window-per-round-trip bound, the
xtcp retransmission time-outs and recoveries of each run (both ends summed), and the CPU
both ends spent per MiB carried. Every file must arrive byte for byte (sha256), else the
script fails. Then an idle xtcp connection: the CPU both processes spend in --idle-seconds.
"""

import argparse
import hashlib
import os
import re
import resource
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

MIB = 1 << 20
XTCP_PORT = 4000
KERNEL_PORT = 5000
WINDOW_BYTES = 65536  # xtcp's send buffer: the most it has in flight
SEND_BUFFER = 65536  # xtcp's buffer sizes, given to the kernel's ends too
RECEIVE_BUFFER = 131072


class Case:
    def __init__(self, name, mib, drop=0.0, relay=None, kernel=True, one_way_ms=0):
        self.name, self.mib, self.drop, self.relay = name, mib, drop, relay or []
        self.kernel, self.one_way_ms = kernel, one_way_ms


CASES = [
    Case("no loss, 64 MiB", 64),
    Case("0.5 % loss", 16, 0.005),
    Case("2 % loss", 16, 0.02),
    Case("5 % loss", 16, 0.05),
    Case("10 % loss", 16, 0.10),
    Case("25 ms each way", 16, relay=["--delay", "25"], kernel=False, one_way_ms=25),
    Case("25 ms each way, 1 % loss", 16, relay=["--delay", "25", "--loss", "0.01"], kernel=False, one_way_ms=25),
    Case("a third reordered by 20-50 ms, 2 % duplicates", 16,
         relay=["--reorder", "0.333", "--late", "20:50", "--dup", "0.02"], kernel=False),
]


def sh(*args, **kw):
    return subprocess.run(list(args), check=True, **kw)


class Namespace:
    def __init__(self):
        self.name = "kmpath%d" % os.getpid()

    def __enter__(self):
        sh("ip", "netns", "add", self.name)
        sh("ip", "-n", self.name, "link", "set", "lo", "mtu", "1500", "up")
        return self

    def __exit__(self, *_):
        subprocess.run(["ip", "netns", "del", self.name], check=False)

    def cmd(self, *args):
        return ["ip", "netns", "exec", self.name] + list(args)

    def segments(self, most):
        """The most segments the loopback passes as one packet (cut before the drop)."""
        sh("ip", "-n", self.name, "link", "set", "lo", "gso_max_segs", str(most))

    def drop(self, protocol, fraction):
        """Drops `fraction` of the incoming packets of the protocol (none for 0)."""
        rules = "flush ruleset\n"
        if fraction > 0:
            rules += ("table inet kmpath {\n chain incoming {\n  type filter hook input priority 0; policy accept;\n"
                      "  meta l4proto %s numgen random mod 100000 < %d drop\n }\n}\n"
                      % (protocol, round(fraction * 100000)))
        subprocess.run(self.cmd("nft", "-f", "-"), input=rules.encode(), check=True)


def sha256(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


def spawn(args, stdin=None, stdout=None, stderr=None):
    return subprocess.Popen(args, stdin=stdin, stdout=stdout, stderr=stderr)


def reap(process, timeout):
    """(exit status, CPU seconds) of a process, killed when it outlives the timeout."""
    deadline = time.monotonic() + timeout
    while True:
        pid, status, usage = os.wait4(process.pid, os.WNOHANG)
        if pid:
            process.returncode = os.waitstatus_to_exitcode(status)
            return process.returncode, usage.ru_utime + usage.ru_stime
        if time.monotonic() > deadline:
            process.kill()
        time.sleep(0.01)


def wait_for_line(path, pattern, timeout=30):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            with open(path) as f:
                for line in f:
                    if re.search(pattern, line):
                        return line
        except FileNotFoundError:
            pass
        time.sleep(0.02)
    raise RuntimeError("no %r in %s" % (pattern, path))


def wait_for_udp(ns, port, timeout=30):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        shown = subprocess.run(ns.cmd("ss", "-uln"), capture_output=True, text=True).stdout
        if ":%d " % port in shown:
            return
        time.sleep(0.02)
    raise RuntimeError("nothing listens on UDP port %d" % port)


class Run:
    def __init__(self, seconds, cpu, timeouts=0, recoveries=0):
        self.seconds, self.cpu, self.timeouts, self.recoveries = seconds, cpu, timeouts, recoveries


def xtcp_stats(path):
    timeouts = recoveries = 0
    with open(path) as f:
        for line in f:
            if line.startswith("XTCP STATS"):
                fields = dict(kv.split("=") for kv in line.split()[2:])
                timeouts += int(fields["rexmttimeo"])
                recoveries += int(fields["sack_recovery_episode"])
    return timeouts, recoveries


def run_xtcp(ns, kmtool, case, work, seed):
    ns.drop("udp", case.drop)
    ns.segments(1 if case.drop > 0 else 65535)
    a, b = os.path.join(work, "a"), os.path.join(work, "b")
    got_a, got_b = os.path.join(work, "got_a"), os.path.join(work, "got_b")
    listen_err, connect_err = os.path.join(work, "listen.err"), os.path.join(work, "connect.err")
    with open(b, "rb") as inp, open(got_a, "wb") as out, open(listen_err, "w") as err:
        listener = spawn(ns.cmd(kmtool, "xtcp", "listen", "--port", str(XTCP_PORT), "--bind", "127.0.0.1",
                                "--timeout", "60000", "--stats"), inp, out, err)
    wait_for_udp(ns, XTCP_PORT)
    port, relay = XTCP_PORT, None
    if case.relay:
        relay_out = os.path.join(work, "relay.out")
        with open(relay_out, "w") as out:
            relay = spawn(ns.cmd(sys.executable, os.path.join(SOURCE_DIR, "tools", "udprelay", "main.py"), "--to",
                                 "127.0.0.1:%d" % XTCP_PORT, "--seed", str(seed), *case.relay), stdout=out)
        port = int(wait_for_line(relay_out, "RELAY LISTENING").split()[3])
    start = time.monotonic()
    with open(a, "rb") as inp, open(got_b, "wb") as out, open(connect_err, "w") as err:
        connector = spawn(ns.cmd(kmtool, "xtcp", "connect", "--host", "127.0.0.1", "--port", str(port),
                                 "--timeout", "60000", "--stats"), inp, out, err)
    status_c, cpu_c = reap(connector, 900)
    status_l, cpu_l = reap(listener, 60)
    seconds = time.monotonic() - start
    if relay:
        relay.terminate()
        relay.wait()
    check(a, got_a, b, got_b, "xtcp %s: exit %d/%d" % (case.name, status_c, status_l))
    t1, r1 = xtcp_stats(connect_err)
    t2, r2 = xtcp_stats(listen_err)
    return Run(seconds, cpu_c + cpu_l, t1 + t2, r1 + r2)


def run_kernel(ns, case, work):
    ns.drop("tcp", case.drop)
    ns.segments(65535)
    a, b = os.path.join(work, "a"), os.path.join(work, "b")
    got_a, got_b = os.path.join(work, "got_a"), os.path.join(work, "got_b")
    me = os.path.abspath(__file__)
    listen_out = os.path.join(work, "klisten.out")
    with open(listen_out, "w") as out:
        listener = spawn(ns.cmd(sys.executable, me, "--kernel-end", "listen", b, got_a), stdout=out)
    wait_for_line(listen_out, "LISTENING")
    start = time.monotonic()
    connector = spawn(ns.cmd(sys.executable, me, "--kernel-end", "connect", a, got_b))
    status_c, cpu_c = reap(connector, 900)
    status_l, cpu_l = reap(listener, 60)
    seconds = time.monotonic() - start
    check(a, got_a, b, got_b, "kernel %s: exit %d/%d" % (case.name, status_c, status_l))
    return Run(seconds, cpu_c + cpu_l)


def check(a, got_a, b, got_b, what):
    if sha256(a) != sha256(got_a) or sha256(b) != sha256(got_b):
        raise RuntimeError("%s: a file did not arrive intact" % what)


def kernel_end(role, send_path, receive_path):
    """One kernel TCP end: sends its file and shuts down, writes what arrives."""
    def sized(s):
        # xtcp's buffer sizes, so that both stacks have the same window to work with.
        s.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, SEND_BUFFER)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, RECEIVE_BUFFER)
        return s

    if role == "listen":
        server = sized(socket.socket())
        server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        server.bind(("127.0.0.1", KERNEL_PORT))
        server.listen(1)
        print("LISTENING", flush=True)
        conn, _ = server.accept()
    else:
        conn = sized(socket.socket())
        conn.connect(("127.0.0.1", KERNEL_PORT))

    def send():
        with open(send_path, "rb") as f:
            for block in iter(lambda: f.read(256 * 1024), b""):
                conn.sendall(block)
        conn.shutdown(socket.SHUT_WR)

    sender = threading.Thread(target=send)
    sender.start()
    buffer = bytearray(256 * 1024)
    with open(receive_path, "wb") as out:
        while True:
            n = conn.recv_into(buffer)
            if n == 0:
                break
            out.write(memoryview(buffer)[:n])
    sender.join()
    conn.close()
    return 0


def idle_cost(ns, kmtool, work, seconds):
    """CPU share of a core that both ends of an idle xtcp connection spend."""
    ns.drop("udp", 0)
    r, w = os.pipe()
    r2, w2 = os.pipe()
    null = open(os.devnull, "wb")
    listener = spawn(ns.cmd(kmtool, "xtcp", "listen", "--port", str(XTCP_PORT), "--bind", "127.0.0.1"), r, null, null)
    wait_for_udp(ns, XTCP_PORT)
    connector = spawn(ns.cmd(kmtool, "xtcp", "connect", "--host", "127.0.0.1", "--port", str(XTCP_PORT)), r2, null,
                      null)
    time.sleep(2)  # connected and settled

    def cpu(pid):
        # ip netns exec replaces itself with kmtool, so the process is kmtool's.
        fields = open("/proc/%d/stat" % pid).read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def wakeups(pid):
        total = 0
        for task in os.listdir("/proc/%d/task" % pid):
            for line in open("/proc/%d/task/%s/status" % (pid, task)):
                if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                    total += int(line.split()[1])
        return total

    pids = (listener.pid, connector.pid)
    before = [cpu(p) for p in pids]
    woken = [wakeups(p) for p in pids]
    time.sleep(seconds)
    share = max(cpu(p) - b for p, b in zip(pids, before)) / seconds
    rate = max(wakeups(p) - x for p, x in zip(pids, woken)) / seconds
    for fd in (w, w2):
        os.close(fd)
    for p in (connector, listener):
        reap(p, 30)
    os.close(r)
    os.close(r2)
    null.close()
    return share, rate


def span(values):
    low, high = min(values), max(values)
    return "%d" % low if low == high else "%d-%d" % (low, high)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--kmtool")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--only", action="append", help="run only the cases whose name contains this")
    parser.add_argument("--idle-seconds", type=float, default=20, help="0: no idle measurement")
    parser.add_argument("--kernel-end", nargs=3, metavar=("ROLE", "SEND", "RECEIVE"))
    args = parser.parse_args()
    if args.kernel_end:
        return kernel_end(*args.kernel_end)
    if not args.kmtool:
        parser.error("--kmtool is required")
    if os.geteuid() != 0 or not shutil.which("nft") or not shutil.which("ip"):
        print("SKIPPED: needs root, ip and nft (a network namespace with an nftables drop)")
        return 77
    kmtool = os.path.abspath(args.kmtool)
    cases = [c for c in CASES if not args.only or any(o in c.name for o in args.only)]
    print("load average before: %s" % open("/proc/loadavg").read().strip(), flush=True)
    rows = []
    with Namespace() as ns, tempfile.TemporaryDirectory() as work:
        for case in cases:
            with open(os.path.join(work, "a"), "wb") as f:
                f.write(os.urandom(case.mib * MIB))
            with open(os.path.join(work, "b"), "wb") as f:
                f.write(os.urandom(case.mib * MIB))
            xt, kt = [], []
            for run in range(args.runs):
                xt.append(run_xtcp(ns, kmtool, case, work, seed=run + 1))
                if case.kernel:
                    kt.append(run_kernel(ns, case, work))
                print("  %s, run %d: xtcp %.2f s (%d time-outs, %d recoveries)%s" % (
                    case.name, run + 1, xt[-1].seconds, xt[-1].timeouts, xt[-1].recoveries,
                    ", kernel %.2f s" % kt[-1].seconds if kt else ""), flush=True)
            mib = 2 * case.mib
            x = statistics.median(r.seconds for r in xt)
            xcpu = statistics.median(r.cpu for r in xt) * 1000 / mib
            row = {"case": case.name, "xtcp": x, "xcpu": xcpu, "timeouts": span([r.timeouts for r in xt]),
                   "recoveries": span([r.recoveries for r in xt])}
            if kt:
                k = statistics.median(r.seconds for r in kt)
                row.update(kernel=k, kcpu=statistics.median(r.cpu for r in kt) * 1000 / mib, ratio=x / k)
            if case.one_way_ms:
                bound = case.mib * MIB / (WINDOW_BYTES / (2 * case.one_way_ms / 1000.0))
                row.update(bound=bound, share=bound / x)
            rows.append(row)
        share, rate = idle_cost(ns, kmtool, work, args.idle_seconds) if args.idle_seconds > 0 else (None, None)
    print("load average after: %s" % open("/proc/loadavg").read().strip())
    print()
    print("| case | xtcp | kernel TCP | ratio | xtcp time-outs / recoveries | CPU per MiB, xtcp / kernel |")
    print("|---|---|---|---|---|---|")
    for r in rows:
        if "kernel" in r:
            against = "%.2f s | %.1f×" % (r["kernel"], r["ratio"])
            cpu = "%.1f / %.1f ms" % (r["xcpu"], r["kcpu"])
        elif "bound" in r:
            against = "bound %.1f s | %.0f %% of it" % (r["bound"], 100 * r["share"])
            cpu = "%.1f ms" % r["xcpu"]
        else:
            against = "- | -"
            cpu = "%.1f ms" % r["xcpu"]
        print("| %s | %.2f s | %s | %s / %s | %s |"
              % (r["case"], r["xtcp"], against, r["timeouts"], r["recoveries"], cpu))
    if share is not None:
        print()
        print("idle connection: %.3f %% of a core per process, %.1f wake-ups a second" % (100 * share, rate))
    return 0


SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

if __name__ == "__main__":
    sys.exit(main())
