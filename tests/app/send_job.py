#!/usr/bin/env python3
"""Sends one job to the server on loopback as a printer queue does: the job, a half-close, then
waiting for the close; nothing may come back.

Usage: send_job.py PORT FILE [--rest FILE --release PATH]
With --rest the connection stays open after FILE until PATH exists; then the rest is sent.
"""

import argparse
import os
import socket
import sys
import time

parser = argparse.ArgumentParser()
parser.add_argument("port", type=int)
parser.add_argument("file")
parser.add_argument("--rest")
parser.add_argument("--release")
arguments = parser.parse_args()

# The program may be up a moment before its listening socket.
deadline = time.monotonic() + 10
while True:
    try:
        sock = socket.create_connection(("127.0.0.1", arguments.port), timeout=30)
        break
    except ConnectionRefusedError:
        if time.monotonic() > deadline:
            sys.exit(f"nothing listens on port {arguments.port}")
        time.sleep(0.1)
with sock:
    sock.sendall(open(arguments.file, "rb").read())
    if arguments.rest:
        deadline = time.monotonic() + 60
        while not os.path.exists(arguments.release):
            if time.monotonic() > deadline:
                sys.exit("never told to close the connection")
            time.sleep(0.05)
        sock.sendall(open(arguments.rest, "rb").read())
    sock.shutdown(socket.SHUT_WR)
    if sock.recv(1) != b"":
        sys.exit("the server sent data")
