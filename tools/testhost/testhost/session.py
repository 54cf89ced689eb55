"""The host side of a session once it has been accepted: channel frames both ways.

Threads of one session:
  the connection's thread runs the session script (session_script.py), then
      waits for the end of the session
  the reader takes every byte the client sends into the capture
      (capture.py) and reports each packet and control message as an event
  the keep-alive sender sends control message 5 after KEEPALIVE_SECONDS
      without anything sent (the client drops a silent host after 20 s)
  the streamer (STREAMING) sends filler packets at its pace until the end
Writes from any of them go through one lock, so frames never interleave.

The session ends when the client closes the connection, when it sends nothing
for the read time-out, when it breaks the framing, or at a CLOSE step.

In-process users (tests, later features) drive it with send_packet,
send_frames, send_control, barrier and the capture's wait_for.
"""

import os
import socket
import threading
import time

from . import channel, clipboard, console, cursor, desktop, frames, inputs, notices, replay, screen, session_script
from .capture import Capture
from .handshake import Handshake

KEEPALIVE_SECONDS = 10.0
DEFAULT_WAIT_MS = 5000
# How often a HOLD looks for its file.
HOLD_POLL_SECONDS = 0.02
# A paced reader (READPACE) takes a tenth of its bytes a second at a time.
PACE_TICKS = 10
# The packet type of STREAMING's filler: no client knows it, so it is skipped.
FILLER_PACKET = 999
# How long the end of a session waits for the streamer's send under way (the client
# reads while it closes) before it cuts the host's sending side.
STREAMER_END_SECONDS = 5.0


class SessionEnded(Exception):
    """The session ended while the script still ran."""


class Session:
    def __init__(self, conn):
        self.conn = conn
        self.host = conn.host
        self.config = conn.config
        self.channel = conn.channel
        self.capture = Capture(conn.number, self._on_packet, self._on_control, self.host.capture_file)
        self.ended = threading.Event()
        self.end_reason = None
        self._send_lock = threading.Lock()
        self._last_send = time.monotonic()
        self._held = {}
        # Set by DEAF: the reader takes nothing more.
        self._deaf = threading.Event()
        # Set by HOLD: the reader takes nothing until this file exists.
        self._hold_until = None
        # Set by READPACE: the reader's bytes a second.
        self._read_pace = None
        # Started by STREAMING.
        self._streamer = None
        # Packets 201 sent so far; every one comes back from the client.
        self.acks_sent = 0
        # The script step under way (its text), for the reason of an end it caused.
        self.step = None

    def accept(self):
        """The handshake; True when the host accepted the session."""
        return Handshake(self.conn, self.capture).run()

    def run(self):
        """The accepted session until its end, which it raises as PeerClosed (or
        ProtocolError when the client broke the framing)."""
        self.conn.event("SESSIONSTART")
        if self.channel.tls:
            self.channel.tls.concurrent = True
        reader = threading.Thread(target=self._read_loop, daemon=True)
        reader.start()
        keeper = threading.Thread(target=self._keepalive_loop, daemon=True)
        keeper.start()
        try:
            self.run_steps(self.config.session_steps)
            self.conn.event("SCRIPT-DONE")
            self.ended.wait()
        except SessionEnded:
            pass
        except OSError as err:
            # A step's send that the client did not take within the read time-out (a send's
            # whole time), or that failed: the end (CLOSED, or ERROR) names the step.
            why = "time-out" if isinstance(err, socket.timeout) else "error %s" % (str(err) or type(err).__name__)
            self._end("%s in step %s" % (why, self.step))
        finally:
            self._end("host")
            if reader.is_alive():
                # Wakes the reader's receive (a close alone would not, and would
                # hold the connection open until it returned).
                try:
                    self.conn.sock.shutdown(socket.SHUT_RD)
                except OSError:
                    pass
            reader.join(2)
            keeper.join(2)
            self._stop_streaming()
        if self.end_reason.startswith("error "):
            raise channel.ProtocolError(self.end_reason[6:])
        raise channel.PeerClosed(self.end_reason)

    def run_steps(self, steps):
        for step in steps:
            if self.ended.is_set():
                raise SessionEnded(self.end_reason)
            self.step = step.source
            self.conn.event("STEP", step.source)
            getattr(self, "_step_" + step.keyword.lower())(step)

    def _end(self, reason):
        if not self.ended.is_set():
            self.end_reason = reason
            self.ended.set()
            self.capture.notify()

    # Sending (any thread).

    def send_bytes(self, data):
        with self._send_lock:
            self.channel.write_bytes(data)
            self._last_send = time.monotonic()

    def send_frames(self, tag, data, sizes=None):
        """The data in frames, all in one write."""
        self.send_bytes(frames.frame_bytes(tag, data, sizes))

    def send_packet(self, channel_name, kind, body=b"", length=None, sizes=None):
        if kind == 201:
            self.acks_sent += 1
        self.send_frames(frames.tag_of(channel_name), frames.packet(kind, body, length), sizes)

    def send_control(self, kind, body=b"", length=None):
        self.send_bytes(frames.frame(frames.CONTROL_TAG, frames.control(kind, body, length)))

    def barrier(self, timeout):
        """Sends 201 and waits until every 201 sent so far has come back; False
        when the time ran out or the session ended."""
        self.send_packet("RCTL", 201)
        wanted = self.acks_sent
        return self.capture.wait_for(lambda: self.ended.is_set() or self.capture.count("RCTL", 201) >= wanted,
                                     timeout) and not self.ended.is_set()

    # Receiving (the reader thread).

    def _read_loop(self):
        try:
            while not self.ended.is_set():
                if self._deaf.is_set():
                    self.ended.wait()
                    break
                self._hold()
                pace = self._read_pace
                data = self.channel.read_some(max(1, pace // PACE_TICKS) if pace else None)
                # A hold that began while the read waited: what it brought waits too.
                self._hold()
                self.capture.add_bytes(data)
                # Time it did not read earns it nothing; a read that began before the
                # pace was set counts too.
                pace = self._read_pace
                if pace:
                    self.ended.wait(len(data) / pace)
        except channel.PeerClosed as err:
            self._end(str(err))
        except socket.timeout:
            self._end("time-out")
        except frames.FramingError as err:
            self._end("error %s" % err)
        except (OSError, ValueError) as err:
            self._end(str(err) or type(err).__name__)

    def _hold(self):
        path, self._hold_until = self._hold_until, None
        if path is None:
            return
        self.conn.event("HOLD", "on")
        while not os.path.exists(path) and not self.ended.is_set():
            self.ended.wait(HOLD_POLL_SECONDS)
        self.conn.event("HOLD", "off" if not self.ended.is_set() else "off: the session ended (%s)" % self.end_reason)

    def _on_packet(self, name, kind, length, data):
        self.conn.event("PACKET", "%s %d %d" % (name, kind, length))
        if name == "RCTL":
            described = inputs.describe(kind, data)
            if described:
                self.conn.event(*described)
        if name == "CLIP" and kind == clipboard.AUTOCLIPBOARD:
            try:
                fmt, compressed, usize, text = clipboard.decode_autoclipboard(data)
            except ValueError as err:
                self.conn.event("CLIPBOARD", "BAD %s" % err)
                return
            self.conn.event("CLIPBOARD", "%d %s %d %s" % (fmt, "zlib" if compressed else "plain", usize, text.hex()))
        elif name == "RCTL":
            answer = notices.answer_event(kind, data)
            if answer is not None:
                self.conn.event("MSGBOXANSWER" if kind == notices.MSGBOXANSWER else "POSTPONE", answer)

    def _on_control(self, kind, length, data):
        self.conn.event("CONTROL", "%d %d" % (kind, length))

    def _keepalive_loop(self):
        while not self.ended.is_set():
            left = self._last_send + self.config.keepalive - time.monotonic()
            if left > 0:
                self.ended.wait(left)
                continue
            try:
                self.send_control(frames.KEEPALIVE)
            except (OSError, ValueError) as err:
                self._end("a keep-alive's send failed: %s" % (str(err) or type(err).__name__))

    # Script steps.

    def _step_packet(self, step):
        tag = frames.tag_of(step.words[0])
        kind = int(step.words[1], 0)
        length = step.options.get("length")
        data = frames.packet(kind, step.body, None if length is None else step.option_int("length", 0))
        if "pack" in step.flags:
            count = max(1, step.option_int("repeat", 1))
            if kind == 201:
                self.acks_sent += count
            self.send_frames(tag, self._held.pop(tag, b"") + data * count)
            return
        for _ in range(max(1, step.option_int("repeat", 1))):
            if kind == 201:
                self.acks_sent += 1
            held = self._held.pop(tag, b"") + data
            if "hold" in step.flags:
                self._held[tag] = held
                continue
            self.send_frames(tag, held, step.option_ints("split"))

    def _step_frame(self, step):
        length = step.options.get("length")
        self.send_bytes(frames.frame(frames.tag_of(step.words[0]), step.body,
                                     None if length is None else step.option_int("length", 0)))

    def _step_raw(self, step):
        self.send_bytes(step.body)

    def _step_pause(self, step):
        self.send_control(frames.PAUSE)

    def _step_resume(self, step):
        self.send_control(frames.RESUME)

    def _step_keepalive(self, step):
        self.send_control(frames.KEEPALIVE)

    def _step_control(self, step):
        length = step.options.get("length")
        self.send_control(int(step.words[0], 0), step.body, None if length is None else step.option_int("length", 0))

    def _step_bandwidth(self, step):
        if "bps" in step.options:
            report = frames.bandwidth_for(step.option_int("bps", 0))
        else:
            report = frames.bandwidth_report(*(int(w, 0) for w in step.words))
        self.send_bytes(frames.frame(frames.CONTROL_TAG, report))

    def _step_deaf(self, step):
        self._deaf.set()

    def _step_hold(self, step):
        self._hold_until = step.words[0]

    def _step_readpace(self, step):
        self._read_pace = step.option_int("bps", 0)
        self.conn.event("READPACE", "bps=%d" % self._read_pace)

    def _step_streaming(self, step):
        if self._streamer is None:
            packet = frames.packet(FILLER_PACKET, bytes(step.option_int("size", 8192) - 8))
            self._streamer = threading.Thread(target=self._stream_loop, args=(step.option_int("bps", 0), packet),
                                              daemon=True)
            self._streamer.start()

    def _stream_loop(self, bps, packet):
        self.conn.event("STREAMING", "on bps=%d size=%d" % (bps, len(packet)))
        start, sent = time.monotonic(), 0
        try:
            while not self.ended.is_set():
                self.send_frames(frames.tag_of("RCTL"), packet)
                sent += len(packet)
                self.ended.wait(max(0.0, start + sent / bps - time.monotonic()))
        except (OSError, ValueError):
            pass  # the session's end says why
        self.conn.event("STREAMING", "off bytes=%d" % sent)

    def _stop_streaming(self):
        if self._streamer is None:
            return
        self._streamer.join(STREAMER_END_SECONDS)
        if self._streamer.is_alive():
            # Its send waits for a client that takes nothing any more.
            try:
                self.conn.sock.shutdown(socket.SHUT_WR)
            except OSError:
                pass
            self._streamer.join(2)

    def _step_sleep(self, step):
        self.ended.wait(int(step.words[0], 0) / 1000.0)

    def _step_barrier(self, step):
        ok = self.barrier(step.option_int("timeout", DEFAULT_WAIT_MS) / 1000.0)
        self.conn.event("BARRIER", "ok" if ok else "FAILED echoes=%d of %d"
                        % (self.capture.count("RCTL", 201), self.acks_sent))

    def _step_expect(self, step):
        wanted = step.option_int("count", 1)
        timeout = step.option_int("timeout", DEFAULT_WAIT_MS) / 1000.0
        tag = frames.tag_of(step.words[0])
        kind = int(step.words[1], 0)
        if tag == frames.CONTROL_TAG:
            def count():
                return self.capture.count_controls(kind)
        else:
            name, body = frames.name_of(tag), step.body or None

            def count():
                return self.capture.count(name, kind, body)
        self.capture.wait_for(lambda: self.ended.is_set() or count() >= wanted, timeout)
        got = count()
        ok = got == wanted if "exact" in step.flags else got >= wanted
        what = "%s %d%s count=%d" % (step.words[0].upper(), kind, " " + step.body.hex() if step.body else "", wanted)
        self.conn.event("EXPECT", ("ok " if ok else "FAILED got=%d " % got) + what)

    def _step_desktop(self, step):
        width, height, depth = desktop.parse_size(step.words[0])
        compression = step.options.get("compression", "zlib")
        init = step.options.get("init", "lzf" if compression == "lzf" else "zlib")
        count = max(1, step.option_int("frames", 5))
        split = step.option_ints("split")
        timeout = step.option_int("timeout", 30000) / 1000.0
        progressive = step.options.get("channel", "RCTL").upper() == "PROG"
        rate = session_script.rate_of(step, self.config.rate)
        window = max(1, step.option_int("window", 16))
        scene = desktop.Desktop(width, height, depth, coords="coords" in step.flags)
        if "content" in step.flags:
            produced = scene.content_frames(count, screen.COMPRESSION[compression], init)
        else:
            produced = scene.frames(count, screen.COMPRESSION[compression], init, "moves" in step.flags)
        # Every frame's bytes (with its closing 201) made before the clock starts, so
        # the host's own encoding never paces the client; the content mode's frames
        # repeat, and only two distinct ones are kept.
        encoded, distinct = [], {}
        for frame in produced:
            key = id(frame[0][1]) if "content" in step.flags else len(encoded)
            if key not in distinct:
                distinct[key] = self._desktop_bytes(frame, progressive, split)
            encoded.append(distinct[key])
        base = self.acks_sent
        self.conn.event("DESKTOP-START", "frames=%d" % count)
        start = time.monotonic()
        sent = 0
        failure = None
        for number, (data, size) in enumerate(encoded):
            if rate is not None:
                if rate > 0:
                    self.ended.wait(max(0.0, start + number / rate - time.monotonic()))
                # At most `window` frames whose 201 has not come back.
                if not self._echoed(self.acks_sent - window + 1, timeout):
                    failure = "no echo of frame %d within %g s" % (self.acks_sent - window + 1 - base, timeout)
                    break
            self.acks_sent += 1
            self.send_bytes(data)
            sent += size
            if rate is None and not self._echoed(self.acks_sent, timeout):
                failure = "no echo of frame %d within %g s" % (self.acks_sent - base, timeout)
                break
        if failure is None and not self._echoed(self.acks_sent, timeout):
            failure = "no echo of frame %d within %g s" % (self.acks_sent - base, timeout)
        done = min(len(encoded), self.capture.count("RCTL", 201) - base)
        seconds = time.monotonic() - start
        copy = scene.encoder.copy
        if "dump" in step.options:
            with open(step.options["dump"], "wb") as out:
                out.write(copy.bits)
        if "png" in step.options:
            screen.write_png(step.options["png"], copy)
        if self.ended.is_set() and failure is not None:
            failure = "the session ended (%s) before frame %d was echoed" % (self.end_reason, done + 1)
        self.conn.event("DESKTOP", "%s frames=%d bytes=%d seconds=%.3f%s" % (
            "ok" if failure is None else "FAILED", max(0, done), sent, seconds,
            "" if failure is None else ": " + failure))

    def _desktop_bytes(self, frame, progressive, split):
        """One desktop frame as it goes out, with its closing 201, and the size of its
        packets."""
        if progressive:
            # In order, each run of packets on its channel: deltas on PROG, cut by
            # split=, the others on RCTL.
            runs = []
            for kind, body in frame:
                name = "PROG" if kind == 104 else "RCTL"
                if not runs or runs[-1][0] != name:
                    runs.append((name, []))
                runs[-1][1].append(frames.packet(kind, body))
        else:
            runs = [("RCTL", [frames.packet(kind, body) for kind, body in frame])]
        out, size = [], 0
        for name, packets in runs:
            data = b"".join(packets)
            size += len(data)
            out.append(frames.frame_bytes(frames.tag_of(name), data,
                                          split if name == "PROG" or not progressive else None))
        out.append(frames.frame(frames.tag_of("RCTL"), frames.packet(201)))
        return b"".join(out), size

    def _echoed(self, wanted, timeout):
        """Waits until the client has echoed `wanted` packets 201; False when the time
        ran out or the session ended."""
        if wanted <= 0:
            return not self.ended.is_set()
        return self.capture.wait_for(
            lambda: self.ended.is_set() or self.capture.count("RCTL", 201) >= wanted, timeout) \
            and not self.ended.is_set()

    def _step_replay(self, step):
        window = max(1, step.option_int("window", 4))
        timeout = step.option_int("timeout", 30000) / 1000.0
        recorded = replay.read(step.words[0])
        start = time.monotonic()
        sent = 0
        ok = True
        for number, data in enumerate(recorded):
            # At most `window` frames whose 201 has not come back.
            wanted = self.acks_sent - window + 1
            if wanted > 0 and not self.capture.wait_for(
                    lambda: self.ended.is_set() or self.capture.count("RCTL", 201) >= wanted, timeout):
                ok = False
                break
            if self.ended.is_set():
                ok = False
                break
            # The frame and its 201 in one write.
            self.acks_sent += 1
            self.send_bytes(frames.frame_bytes(frames.tag_of("RCTL"), data) +
                            frames.frame(frames.tag_of("RCTL"), frames.packet(201)))
            sent += len(data)
        ok = ok and self.barrier(timeout)
        self.conn.event("REPLAY", "%s frames=%d bytes=%d seconds=%.3f" % (
            "ok" if ok else "FAILED", len(recorded), sent, time.monotonic() - start))
    def _step_clipboard(self, step):
        usize = step.options.get("usize")
        carried = step.options.get("carried")
        body = clipboard.autoclipboard_body(
            step.body, "zlib" in step.flags, step.option_int("format", clipboard.UNICODE_TEXT),
            None if usize is None else step.option_int("usize", 0),
            None if carried is None else step.option_int("carried", 0))
        length = step.options.get("length")
        self.send_frames(frames.tag_of("CLIP"),
                         frames.packet(clipboard.AUTOCLIPBOARD, body,
                                       None if length is None else step.option_int("length", 0)),
                         step.option_ints("split"))

    def _step_wantclipboard(self, step):
        self.send_packet("CLIP", clipboard.WANTAUTOCLIPBOARD, clipboard.want_body(step.option_int("max", clipboard.OFFER)))

    def _step_cursor(self, step):
        width, height = cursor.parse_size(step.words[0])
        image = step.body
        if not image:
            # A pattern only for shapes that can be drawn; hostile sizes carry one pixel.
            image = cursor.pattern(width, height) if width * height <= 1 << 20 else cursor.TRANSPARENT
        cut = step.option_int("cut", 0)
        if cut:
            image = image[:max(0, len(image) - cut)]
        hot = step.option_ints("hot") or [0, 0]
        slot = step.option_int("slot", 0) if "slot" in step.options else None
        usize = step.option_int("usize", 0) if "usize" in step.options else None
        body = cursor.shape_body(width, height, hot, image, slot, usize)
        length = step.options.get("length")
        kind = cursor.CURSORSHAPE if slot is None else cursor.CURSORSHAPE_CACHE
        self.send_frames(frames.tag_of("CRSR"),
                         frames.packet(kind, body, None if length is None else step.option_int("length", 0)))

    def _send_notice(self, step):
        self.send_frames(frames.tag_of("RCTL"), session_script.notice_packets(step))

    _step_msgbox = _step_idle = _step_onthefly = _send_notice
    _step_monitors = _step_monitorsex = _step_wtsinfo = _send_notice

    def _step_console(self, step):
        columns, rows = console.parse_size(step.options.get("size", "80x25"))
        self.send_frames(frames.tag_of("RCTL"), console.switches(step.option_int("switches", 1), columns, rows))

    def _step_close(self, step):
        self._end("scripted CLOSE")
        raise channel.PeerClosed("scripted CLOSE")
