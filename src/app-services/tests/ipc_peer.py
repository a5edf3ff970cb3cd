#!/usr/bin/env python3
"""Plays the other end of the single-instance hand-over in the tests.

send <path> <step>...   connects to the local socket at <path> and runs the steps:
                          w:<hex>       write these bytes
                          p             pause briefly (lets the bytes leave as their own segment)
                          expect-close  wait for the server to close; prints "closed" or "open"
                        then closes the connection.
serve <path> [count]    listens on the local socket at <path>, prints "ready", accepts one
                        connection, reads count frames (default 1), writes a few bytes back,
                        prints the frames in hex (one line).
"""
import os
import socket
import struct
import sys
import time


def send(path, steps):
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as conn:
        conn.settimeout(30)
        conn.connect(path)
        closed = False  # a write after the server closed fails at once on a local socket
        for step in steps:
            if step.startswith("w:"):
                try:
                    conn.sendall(bytes.fromhex(step[2:]))
                except (BrokenPipeError, ConnectionResetError):
                    closed = True
            elif step == "p":
                time.sleep(0.05)
            elif step == "expect-close":
                if closed:
                    print("closed")
                    continue
                conn.settimeout(20)
                try:
                    while conn.recv(4096):
                        pass
                    print("closed")
                except ConnectionResetError:
                    print("closed")
                except socket.timeout:
                    print("open")
            else:
                raise SystemExit("unknown step " + step)


def read_exactly(conn, count):
    data = b""
    while len(data) < count:
        chunk = conn.recv(count - len(data))
        if not chunk:
            raise SystemExit("connection ended after %d of %d bytes" % (len(data), count))
        data += chunk
    return data


def serve(path, count):
    if os.path.exists(path):
        os.unlink(path)
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as listener:
        listener.bind(path)
        listener.listen(1)
        listener.settimeout(60)
        print("ready", flush=True)
        conn, _ = listener.accept()
        with conn:
            conn.settimeout(30)
            frames = b""
            for _ in range(count):
                header = read_exactly(conn, 4)
                (length,) = struct.unpack(">i", header)
                frames += header + read_exactly(conn, length)
            conn.sendall(b"never read")
            print(frames.hex(), flush=True)
    os.unlink(path)


if __name__ == "__main__":
    mode, path = sys.argv[1], sys.argv[2]
    if mode == "send":
        send(path, sys.argv[3:])
    elif mode == "serve":
        serve(path, int(sys.argv[3]) if len(sys.argv) > 3 else 1)
    else:
        raise SystemExit("unknown mode " + mode)
