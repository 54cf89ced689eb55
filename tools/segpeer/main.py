#!/usr/bin/env python3
"""Test peer: xtcp segments over a plain UDP socket (see segpeer/cli.py)."""

import sys

from segpeer.cli import main

if __name__ == "__main__":
    sys.exit(main())
