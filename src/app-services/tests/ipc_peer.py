#!/usr/bin/env python3
"""Plays the other end of the single-instance hand-over in the tests.

send <port> <step>...   connects to 127.0.0.1:<port> and runs the steps:
                          w:<hex>       write these bytes
                          p             pause briefly (lets the bytes leave as their own segment)
                          expect-close  wait for the server to close; prints "closed" or "open"
                        then closes the connection.
serve <port>            listens on 127.0.0.1:<port>, prints "ready", accepts one connection,
                        reads one frame, writes a few bytes back, prints the frame in hex.
"""
import socket
import struct
import sys
import time


def send(port, steps):
    with socket.create_connection(("127.0.0.1", port), timeout=30) as conn:
        conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        for step in steps:
            if step.startswith("w:"):
                conn.sendall(bytes.fromhex(step[2:]))
            elif step == "p":
                time.sleep(0.05)
            elif step == "expect-close":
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


def serve(port):
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as listener:
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        listener.bind(("127.0.0.1", port))
        listener.listen(1)
        listener.settimeout(60)
        print("ready", flush=True)
        conn, _ = listener.accept()
        with conn:
            conn.settimeout(30)
            header = read_exactly(conn, 4)
            (length,) = struct.unpack(">i", header)
            payload = read_exactly(conn, length)
            conn.sendall(b"never read")
            print((header + payload).hex(), flush=True)


if __name__ == "__main__":
    mode, port = sys.argv[1], int(sys.argv[2])
    if mode == "send":
        send(port, sys.argv[3:])
    elif mode == "serve":
        serve(port)
    else:
        raise SystemExit("unknown mode " + mode)
