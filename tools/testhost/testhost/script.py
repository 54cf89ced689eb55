"""The negotiation script: what the host sends after a client's "NATUDP" request.

A script is a list of steps, one per line of a script file ('#' starts a
comment line) or one per --step option.  Words are separated by blanks; `key=value`
words are options.

First phase (three-line reply groups):
  OPTIONS [OPT ...]     "OPTIONS" group, then this host's option lines and
                        "-DONE" (default options: -METHODS:XTCPv1; -SYNC;
                        the word `none` sends only "-DONE"); then reads the
                        client's option lines up to "-DONE"
  METHOD NAME           "METHOD" group naming the method
  MSG TEXT | FAIL TEXT  "MSG" / "FAIL" group with TEXT as second line
  OK [TEXT]             "OK" group: the end of the first phase
  GROUP A|B|C           any three lines (e.g. an unknown keyword)
Second phase (commands):
  SSLSESSION SOURCE [len=N] [time=T]
                        SOURCE is hex:DIGITS, file:PATH (DER bytes) or
                        junk:N (N bytes that decode as no session); len=
                        announces another length than the bytes sent
  MMTIMEO N             time-out line
  TCPCONN [listen|ADDR:PORT] [timeout=S]
                        listen: this host opens a direct listener on
                        127.0.0.1 and serves the connection that arrives
  NOPORTOPEN
  TRYLISTEN [timeout=S] [probe=ADDR] [connect|noconnect]
                        reads "OK"+6 bytes or "FAIL"; with connect (the
                        default) connects to the announced loopback address
                        and serves that connection
  GOMM [echo=S]         reads "SYNC" when -SYNC was listed; with a mediator
                        configured runs the host-role rendezvous
  PING                  expects "PONG"
Other:
  RAW TEXT              bytes from TEXT with backslash escapes (\\n, \\x00 ...)
  EXPECT TEXT           reads one line and records whether it equals TEXT
  SLEEP MS              pause
  CLOSE                 closes the connection at once
After the last step the host waits for the client to close the link.
"""

import codecs
import ipaddress

DEFAULT_SCRIPT = ("OPTIONS", "METHOD XTCPv1", "OK", "PING", "NOPORTOPEN")
DEFAULT_OPTIONS = ("-METHODS:XTCPv1;", "-SYNC")

KEYWORDS = {"OPTIONS", "METHOD", "MSG", "FAIL", "OK", "GROUP", "SSLSESSION", "MMTIMEO",
            "TCPCONN", "NOPORTOPEN", "TRYLISTEN", "GOMM", "PING", "RAW", "EXPECT",
            "SLEEP", "CLOSE"}


class ScriptError(ValueError):
    pass


class Step:
    """One parsed step: keyword, positional words, options and the rest text."""

    def __init__(self, keyword, words, options, text, source):
        self.keyword = keyword
        self.words = words
        self.options = options
        self.text = text
        self.source = source

    def option_int(self, name, default):
        value = self.options.get(name)
        if value is None:
            return default
        try:
            return int(value, 0)
        except ValueError:
            raise ScriptError("%s: %s= needs a number" % (self.source, name))

    def __repr__(self):
        return "Step(%s)" % self.source


def split_keyword(source, keywords):
    """(the step without outer blanks, its first word in capitals, the rest);
    ScriptError when the first word is not one of the keywords."""
    source = source.strip()
    keyword, _, rest = source.partition(" ")
    keyword = keyword.upper()
    if keyword not in keywords:
        raise ScriptError("unknown step %r" % source)
    return source, keyword, rest


def parse_step(source):
    source, keyword, rest = split_keyword(source, KEYWORDS)
    words, options = [], {}
    for word in rest.split():
        name, eq, value = word.partition("=")
        if eq and name.isidentifier():
            options[name] = value
        else:
            words.append(word)
    step = Step(keyword, words, options, rest.strip(), source)
    _validate(step)
    return step


def _validate(step):
    k = step.keyword
    if k in ("METHOD", "MMTIMEO", "SLEEP", "SSLSESSION") and not step.words:
        raise ScriptError("%s needs an argument" % k)
    if k in ("MMTIMEO", "SLEEP"):
        try:
            int(step.words[0])
        except ValueError:
            raise ScriptError("%s needs a number" % k)
    if k == "GROUP" and len(step.text.split("|")) != 3:
        raise ScriptError("GROUP needs three texts separated by '|'")
    if k == "SSLSESSION":
        kind = step.words[0].partition(":")[0]
        if kind not in ("hex", "file", "junk"):
            raise ScriptError("SSLSESSION source must be hex:, file: or junk:")
    if k == "RAW":
        raw_bytes(step.text)
    for name in ("len", "time", "timeout", "echo"):
        step.option_int(name, 0)
    try:
        if k == "SSLSESSION":
            kind, _, value = step.words[0].partition(":")
            if kind == "hex":
                bytes.fromhex(value)
            elif kind == "junk" and int(value) < 0:
                raise ValueError("negative size")
        if k == "TRYLISTEN":
            ipaddress.IPv4Address(step.options.get("probe", "127.0.0.1"))
        if k == "TCPCONN" and step.words and step.words[0] != "listen":
            address, _, port = step.words[0].rpartition(":")
            ipaddress.IPv4Address(address)
            if not 0 <= int(port) <= 65535:
                raise ValueError("port out of range")
    except ValueError as err:
        raise ScriptError("%s: %s" % (step.source, err))


def raw_bytes(text):
    try:
        return codecs.escape_decode(text.encode("utf-8"))[0]
    except ValueError as err:
        raise ScriptError("RAW: %s" % err)


def parse(text, parse_one=None):
    """The steps of a script text: one a line, '#' lines and blank lines skipped;
    parse_one parses a line (default: a negotiation step)."""
    parse_one = parse_one or parse_step
    steps = []
    for line in text.splitlines():
        if line.strip().startswith("#"):
            continue
        if line.strip():
            steps.append(parse_one(line))
    return steps


def load(path, parse_one=None):
    with open(path, "r", encoding="utf-8") as handle:
        return parse(handle.read(), parse_one)
