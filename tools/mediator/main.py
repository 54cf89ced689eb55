#!/usr/bin/env python3
"""Test peer: VuvovEvazo mediator server and host-role peer (see vuvov/cli.py)."""

import sys

from vuvov.cli import main

if __name__ == "__main__":
    sys.exit(main())
