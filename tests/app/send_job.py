#!/usr/bin/env python3
"""Sends one job to the server on loopback as a printer queue does: the job, a half-close, then
waiting for the close; nothing may come back.

Usage: send_job.py PORT FILE [--rest FILE --release PATH] [--source ADDRESS] [--reset]
With --rest the connection stays open after FILE until PATH exists; then the rest is sent.
--source sends from another loopback address (the job file is named after it); with --reset
the server must reset the connection, as it does when it cannot take the job.
"""

import argparse
import errno
import os
import socket
import sys
import time

parser = argparse.ArgumentParser()
parser.add_argument("port", type=int)
parser.add_argument("file")
parser.add_argument("--rest")
parser.add_argument("--release")
parser.add_argument("--source", default="127.0.0.1")
parser.add_argument("--reset", action="store_true")
arguments = parser.parse_args()

try:
    # The program may be up a moment before its listening socket.
    deadline = time.monotonic() + 10
    while True:
        try:
            sock = socket.create_connection(("127.0.0.1", arguments.port), timeout=30,
                                            source_address=(arguments.source, 0))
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
except OSError as error:
    # On loopback a reset can surface as early as the connect, or at any later step.
    if arguments.reset and error.errno in (errno.ECONNRESET, errno.EPIPE, errno.ENOTCONN):
        sys.exit(0)
    raise
if arguments.reset:
    sys.exit("the server closed the connection instead of resetting it")
