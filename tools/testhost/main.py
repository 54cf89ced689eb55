#!/usr/bin/env python3
"""Test peer: TLS test host for the connection negotiation (see testhost/cli.py)."""

import sys

from testhost.cli import main

if __name__ == "__main__":
    sys.exit(main())
