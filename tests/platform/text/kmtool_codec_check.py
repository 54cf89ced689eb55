#!/usr/bin/env python3
"""Checks `kmtool encode/decode` against Python's own codecs.

usage: kmtool_codec_check.py KMTOOL
Exits 0 when every check passes, else prints what differed and exits 1.
"""
import random
import subprocess
import sys
import xml.sax.saxutils

KMTOOL = sys.argv[1]
failures = []


def run(args, data, expect_rc=0):
    result = subprocess.run([KMTOOL] + args, input=data, capture_output=True, timeout=300)
    if result.returncode != expect_rc:
        failures.append(f"{' '.join(args)}: exit {result.returncode}, wanted {expect_rc}: {result.stderr[:200]!r}")
    return result.stdout


def check(name, got, wanted):
    if got != wanted:
        at = next((i for i, (a, b) in enumerate(zip(got, wanted)) if a != b), min(len(got), len(wanted)))
        failures.append(f"{name}: differs at {at}: got {got[at:at + 16]!r}, wanted {wanted[at:at + 16]!r}")


# Every code point but the surrogates, in both directions.
every = "".join(chr(c) for c in range(0x110000) if not 0xD800 <= c <= 0xDFFF)
check("encode utf8", run(["encode", "utf8"], every.encode("utf-32-le")), every.encode("utf-8"))
check("decode utf8", run(["decode", "utf8"], every.encode("utf-8")), every.encode("utf-32-le"))

# Invalid input: every byte that starts no valid sequence stands for itself, and the
# exit status flags it.
def own_values(error):
    return "".join(chr(b) for b in error.object[error.start:error.end]), error.end


rng = random.Random(1234)
pieces = []
for _ in range(20000):
    if rng.random() < 0.5:
        pieces.append(chr(rng.choice([rng.randrange(0x80), rng.randrange(0x800), rng.randrange(0xD800),
                                      rng.randrange(0x10000, 0x110000)])).encode("utf-8"))
    else:
        # Random bytes, without the lead byte of encoded surrogates (accepted here, refused by Python).
        pieces.append(bytes(b if b != 0xED else 0x41 for b in rng.randbytes(rng.randrange(1, 4))))
mixed = b"".join(pieces)
import codecs
codecs.register_error("own_values", own_values)
wanted = mixed.decode("utf-8", errors="own_values").encode("utf-32-le")
check("decode invalid utf8", run(["decode", "utf8"], mixed, expect_rc=1), wanted)
for bad in [b"\xe9", b"\xc0\xaf", b"\xf4\x90\x80\x80", b"\xf0\x9f\x98", b"a\x80"]:
    check(f"decode {bad!r}", run(["decode", "utf8"], bad, expect_rc=1), bad.decode("utf-8", "own_values").encode("utf-32-le"))

# URL and XML round trips over any text, entity texts included.
entity_texts = "&amp;quot; &lt;&gt;&amp;&quot;&apos;&nbsp; &AMP;lt; a+b%41% %zz % &#65; \"'<>&"
sample = "".join(chr(rng.choice([rng.randrange(1, 0x80), rng.randrange(0x80, 0xD800),
                                 rng.randrange(0xE000, 0x110000)])) for _ in range(50000))
for text in [entity_texts, sample + entity_texts, every[1:0x3000]]:
    data = text.encode("utf-8")
    url = run(["encode", "url"], data)
    check("encode url", url, "".join(c if c.isascii() and c.isalnum() else "".join("%%%02X" % b for b in c.encode("utf-8"))
                                     for c in text).encode("ascii"))
    check("url round trip", run(["decode", "url"], url), data)
    xml_text = run(["encode", "xml"], data)
    check("encode xml", xml_text, xml.sax.saxutils.escape(text, {'"': "&quot;", "'": "&apos;"}).encode("utf-8"))
    check("xml round trip", run(["decode", "xml"], xml_text), data)

# Hex both ways, over every byte value.
all_bytes = bytes(range(256)) * 4
check("encode hex", run(["encode", "hex"], all_bytes), all_bytes.hex().upper().encode() + b"\n")
check("decode hex", run(["decode", "hex"], all_bytes.hex().encode()), all_bytes)
run(["decode", "hex"], b"0g", expect_rc=1)

for failure in failures:
    print(failure)
sys.exit(1 if failures else 0)
