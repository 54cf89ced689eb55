#!/usr/bin/env python3
"""Test peer for the SSL handler's Reconnect: on one TCP connection it runs a TLS
server, answers one line, closes TLS and runs a second TLS handshake on the same
connection, like the relay that hands a connection over to the host.

usage: ssl_rehandshake_peer.py MODE CERT KEY
  MODE resume: the second handshake uses the same server context (sessions resume)
       fresh:  the second handshake uses a new context (no session resumes)
       mute:   after the first answer it never answers the close alert
Prints the listening port (127.0.0.1) on stdout, serves one connection, then exits.
"""
import socket
import ssl
import sys
import time


def make_context(cert, key):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.minimum_version = ssl.TLSVersion.TLSv1_2
    context.load_cert_chain(cert, key)
    return context


def answer_one_line(tls):
    data = b""
    while not data.endswith(b"\n"):
        chunk = tls.recv(4096)
        if not chunk:
            return False
        data += chunk
    tls.sendall(b"ANSWER " + data)
    return True


def main():
    mode, cert, key = sys.argv[1], sys.argv[2], sys.argv[3]
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    listener.settimeout(30)
    print(listener.getsockname()[1], flush=True)

    connection, _ = listener.accept()
    connection.settimeout(30)
    first_context = make_context(cert, key)
    tls = first_context.wrap_socket(connection, server_side=True)
    if not answer_one_line(tls):
        return
    if mode == "mute":
        time.sleep(20)
        return
    plain = tls.unwrap()
    second_context = first_context if mode == "resume" else make_context(cert, key)
    tls = second_context.wrap_socket(plain, server_side=True)
    print("reused" if tls.session_reused else "full", flush=True)
    answer_one_line(tls)
    try:
        tls.unwrap()
    except (ssl.SSLError, OSError):
        pass
    tls.close()


if __name__ == "__main__":
    try:
        main()
    except (OSError, ssl.SSLError) as error:
        print("peer error:", error, file=sys.stderr, flush=True)
