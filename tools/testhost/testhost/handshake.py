"""Host side of the session handshake, after the client's first line "DORAVIV".

Read from the client:
  the session id line (only whether it matched is recorded, never the id)
  the second text: "0", the message version (possibly empty), then option
  lines up to an empty one, at most MAX_SECOND_TEXT_LINES lines in all
Sent to the client: the configured reply records, each a keyword and its
lines ("OK||" unless configured), optionally each after a delay.  The session
starts after an "OK" record; after the others the host only waits for the
client to close.
"""

import time

from . import channel

MAX_SECOND_TEXT_LINES = 64
DEFAULT_REPLIES = (("OK", "", ""),)


def parse_reply(text):
    """'KEYWORD|line2|line3[|more lines...]' as a tuple of lines (at least three;
    the lines after the third follow a multi-line MSG, whose last one is empty)."""
    lines = tuple(text.split("|"))
    if len(lines) < 3:
        raise ValueError("a reply has a keyword and at least two lines, separated by '|'")
    return lines


class Handshake:
    def __init__(self, conn, capture):
        self.conn = conn
        self.channel = conn.channel
        self.config = conn.config
        self.capture = capture

    def run(self):
        """True when the host accepted the session."""
        sid = self.channel.read_line()
        self.conn.event("SESSION", "sid=%s" % self.conn.host.sid_check(sid))
        # "0" and the message version (which may be empty), then option lines up
        # to the empty line.
        lines = [self.channel.read_line(), self.channel.read_line()]
        while True:
            line = self.channel.read_line()
            lines.append(line)
            if line == "":
                break
            if len(lines) >= MAX_SECOND_TEXT_LINES:
                raise channel.ProtocolError("second text without its empty line")
        text = ("\n".join(lines) + "\n").encode("utf-8")
        self.capture.set_second_text(text)
        self.conn.event("HANDSHAKE", text.hex())
        if self.config.no_reply:
            return False
        for record in self.config.replies:
            if self.config.reply_delay > 0:
                time.sleep(self.config.reply_delay)
            self.channel.send_lines(*record)
            self.conn.event("REPLY", record[0])
            if record[0] == "OK":
                return True
        return False
