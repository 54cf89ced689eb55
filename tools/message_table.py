#!/usr/bin/env python3
"""Transcribes the message catalogue's data files from the message table source
and checks them against it.

  message_table.py extract SOURCE DATA_DIR   writes default_messages.tsv and variants.tsv
  message_table.py check SOURCE DATA_DIR     exit 0 when both files match the source,
                                             1 on a difference, 77 (skip) when SOURCE is absent;
                                             SOURCE may be a folder to search for the table

The source is a Markdown text. Its default texts are the list items
`- ID "TEXT"` of the section headed "... Default message texts", each TEXT a C
string literal; the variant names are the quoted names on the line that begins
"Variant names, in the order of the blob:". The data files keep every text in
that same literal notation (without the surrounding quotes), so a stored
backslash sequence stays exactly as the table writes it.
"""
import os
import re
import sys

SKIP = 77
DEFAULTS_FILE = "default_messages.tsv"
VARIANTS_FILE = "variants.tsv"
EXPECTED_COUNT = 498
EXPECTED_VARIANTS = 38

ITEM = re.compile(r'^- (\d+) "(.*)"$')
# A literal body: plain characters (no quote, no backslash) and the three escapes.
LITERAL = re.compile(r'^(?:[^"\\]|\\["\\n])*$')

DEFAULTS_HEADER = """\
# Default English texts of the message catalogue: ID<TAB>TEXT, one message a line.
# TEXT is in C string-literal notation: \\" a double quote, \\\\ one stored backslash,
# \\n a stored line feed; any other character stands for itself.
# Transcribed by tools/message_table.py from the message table source; do not edit by hand.
"""

VARIANTS_HEADER = """\
# Variants of the message catalogue, in the order of the blob: one NAME a line.
# A line NAME<TAB>ID<TAB>TEXT would add a text of that variant (same notation as
# default_messages.tsv); no variant carries texts of its own yet, so every lookup
# falls back to the default English text.
# Transcribed by tools/message_table.py from the message table source; do not edit by hand.
"""


class SourceError(Exception):
    pass


def read_source(path):
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()

    start = None
    for i, line in enumerate(lines):
        if line.startswith("# ") and line.endswith("Default message texts"):
            start = i + 1
            break
    if start is None:
        raise SourceError("no section of default message texts found")

    texts = {}
    for line in lines[start:]:
        if line.startswith("# "):
            break
        if not line.startswith("- ") or not line[2:3].isdigit():
            continue
        m = ITEM.match(line)
        if not m:
            raise SourceError(f"malformed message line: {line!r}")
        ident, body = int(m.group(1)), m.group(2)
        if not LITERAL.match(body):
            raise SourceError(f"message {ident}: unexpected escape or quote in {body!r}")
        if ident in texts:
            raise SourceError(f"message {ident} listed twice")
        texts[ident] = body
    if sorted(texts) != list(range(len(texts))):
        raise SourceError("message ids are not the contiguous range 0..N-1")
    if len(texts) != EXPECTED_COUNT:
        raise SourceError(f"{len(texts)} messages found, {EXPECTED_COUNT} expected")

    variants = None
    for line in lines:
        if line.startswith("Variant names, in the order of the blob:"):
            names_part = line.split(":", 1)[1].split(". ", 1)[0]
            variants = re.findall(r'"([^"]+)"', names_part)
            break
    if variants is None:
        raise SourceError("no list of variant names found")
    if len(variants) != EXPECTED_VARIANTS or len(set(variants)) != len(variants):
        raise SourceError(f"{len(variants)} variant names found, {EXPECTED_VARIANTS} distinct expected")
    return [texts[i] for i in range(len(texts))], variants


def render_defaults(texts):
    return DEFAULTS_HEADER + "".join(f"{i}\t{body}\n" for i, body in enumerate(texts))


def render_variants(variants):
    return VARIANTS_HEADER + "".join(f"{name}\n" for name in variants)


def extract(source, data_dir):
    texts, variants = read_source(source)
    os.makedirs(data_dir, exist_ok=True)
    for name, content in ((DEFAULTS_FILE, render_defaults(texts)),
                          (VARIANTS_FILE, render_variants(variants))):
        with open(os.path.join(data_dir, name), "w", encoding="utf-8", newline="\n") as f:
            f.write(content)
    print(f"wrote {len(texts)} messages and {len(variants)} variant names to {data_dir}")
    return 0


def first_difference(expected, actual):
    exp, act = expected.splitlines(), actual.splitlines()
    for n, (e, a) in enumerate(zip(exp, act), 1):
        if e != a:
            return f"line {n}: expected {e!r}, found {a!r}"
    return f"expected {len(exp)} lines, found {len(act)}"


def find_source(path):
    """The Markdown file that holds the table: PATH itself, or the first file below
    the folder PATH whose text has the section of default message texts."""
    if os.path.isfile(path):
        return path
    if not os.path.isdir(path):
        return None
    for folder, _, names in sorted(os.walk(path)):
        for name in sorted(n for n in names if n.endswith(".md")):
            candidate = os.path.join(folder, name)
            with open(candidate, encoding="utf-8", errors="replace") as f:
                if any(line.startswith("# ") and line.rstrip().endswith("Default message texts")
                       for line in f):
                    return candidate
    return None


def check(source, data_dir):
    found = find_source(source)
    if found is None:
        print(f"no message table source at {source}: check skipped")
        return SKIP
    source = found
    texts, variants = read_source(source)
    ok = True
    for name, expected in ((DEFAULTS_FILE, render_defaults(texts)),
                           (VARIANTS_FILE, render_variants(variants))):
        path = os.path.join(data_dir, name)
        with open(path, encoding="utf-8", newline="") as f:
            actual = f.read()
        if actual != expected:
            print(f"{path} differs from the message table source: {first_difference(expected, actual)}")
            ok = False
    if ok:
        print(f"{len(texts)} messages and {len(variants)} variant names match the message table source")
    return 0 if ok else 1


def main(argv):
    if len(argv) != 4 or argv[1] not in ("extract", "check"):
        print(__doc__, file=sys.stderr)
        return 2
    try:
        return (extract if argv[1] == "extract" else check)(argv[2], argv[3])
    except (OSError, SourceError) as e:
        print(f"message_table.py: {e}", file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
