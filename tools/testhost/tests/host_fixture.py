"""The in-process test host of the self-tests: one certificate for every test
module (made on first use, removed at exit), a host per test on a free loopback
port, and waits for its events."""

import atexit
import threading
import time
import unittest

from testhost import tls
from testhost.server import HostConfig, TestHost

from client import Client, client_context

_CERTS = None


def certificates():
    global _CERTS
    if _CERTS is None:
        _CERTS = tls.CertificateFiles()
        atexit.register(_CERTS.cleanup)
    return _CERTS


class HostFixture(unittest.TestCase):
    def start_host(self, **config):
        config.setdefault("io_timeout", 5.0)
        host = TestHost(HostConfig(**config), certificates(), log=lambda _: None)
        thread = threading.Thread(target=host.serve_forever, daemon=True)
        thread.start()

        def stop():
            host.stop()
            thread.join(2)
            host.close()
        self.addCleanup(stop)
        self.host = host
        return host

    def connect(self, plain=False, **kwargs):
        client = Client(self.host.address, None if plain else client_context(**kwargs))
        self.addCleanup(client.close)
        return client

    def wait_event(self, name, timeout=3.0, count=1):
        """The texts of the event once it has come `count` times."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            found = self.host.events_named(name)
            if len(found) >= count:
                return found
            time.sleep(0.01)
        self.fail("no %s event (x%d); events: %r" % (name, count, self.host.events))

    def natudp(self, client, cid=42, long_form=True):
        if long_form:
            client.send("NATUDP\nsid-1\nrelay-a\nrelay-b\n%u\n127.0.0.1\n\n\nOPTIONS\n" % cid)
        else:
            client.send("NATUDP\nsid-1\n%u\n127.0.0.1\n\n\nOPTIONS\n" % cid)
