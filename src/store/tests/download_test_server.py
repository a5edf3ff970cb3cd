#!/usr/bin/env python3
"""Loopback file server for the download tests: HEAD, GET with "Range" (206 and
Content-Range), Last-Modified, and faults that a test switches on.

Usage: download_test_server.py STATE_DIR
Prints the port it listens on (127.0.0.1), then serves STATE_DIR/files/<name> until killed.
Each request reads STATE_DIR/config.json (written by the test) and is appended to
STATE_DIR/requests.jsonl (method, path, range) before it is answered.

config.json (every member optional):
  "head":            "forbidden" answers HEAD with 403
  "range":           "ignore" answers a range with 200 and the whole file;
                     "wrong_start" answers it with 206 from byte 0
  "last_modified":   false sends no Last-Modified; a text is sent instead of the file's time
  "drop_after":      N: a GET body stops after N bytes, waits until STATE_DIR/reset exists
                     and then resets the connection (only while STATE_DIR/drop exists; that
                     file is removed when the body stops, so a later request is served whole).
                     The test creates "reset" once the client has read the N bytes: a
                     connection lost before any byte was read would be re-sent by the client.
  "hold_after":      N: a GET body pauses after N bytes until STATE_DIR/release exists
  "chunked":         true sends no Content-Length (HEAD) and a chunked body (GET)
"""
import email.utils
import os
import socket
import struct
import sys
import time

sys.dont_write_bytecode = True  # no cache folder beside the sources
from loopback_server import QuietHandler, append_request, read_config, serve

STATE = sys.argv[1]
FILES = os.path.join(STATE, "files")
CHUNK = 1 << 20


def wait_for(flag):
    while not os.path.exists(flag):
        time.sleep(0.01)


class Handler(QuietHandler):
    def record(self):
        append_request(STATE, {"method": self.command, "path": self.path, "range": self.headers.get("Range")})

    def do_HEAD(self):
        self.serve(head=True)

    def do_GET(self):
        self.serve(head=False)

    def serve(self, head):
        self.record()
        cfg = read_config(STATE)
        path = os.path.join(FILES, os.path.basename(self.path.split("?")[0]))
        if head and cfg.get("head") == "forbidden":
            return self.plain(403)
        if not os.path.isfile(path):
            return self.plain(404)
        size = os.path.getsize(path)
        start, status = 0, 200
        wanted = self.headers.get("Range")
        if wanted and not head and wanted.startswith("bytes=") and cfg.get("range") != "ignore":
            first = int(wanted[6:].split("-")[0])
            if first >= size:
                self.send_response(416)
                self.send_header("Content-Range", "bytes */%d" % size)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            start = 0 if cfg.get("range") == "wrong_start" else first
            status = 206
        self.send_response(status)
        modified = cfg.get("last_modified", True)
        if modified is True:
            self.send_header("Last-Modified", email.utils.formatdate(os.path.getmtime(path), usegmt=True))
        elif modified:
            self.send_header("Last-Modified", modified)
        if status == 206:
            self.send_header("Content-Range", "bytes %d-%d/%d" % (start, size - 1, size))
        chunked = cfg.get("chunked")
        if chunked and not head:
            self.send_header("Transfer-Encoding", "chunked")
        elif not chunked:
            self.send_header("Content-Length", str(size - start))
        self.end_headers()
        if head:
            return
        self.body(path, start, size, cfg, chunked)

    def body(self, path, start, size, cfg, chunked):
        drop = cfg.get("drop_after") if os.path.exists(os.path.join(STATE, "drop")) else None
        hold = cfg.get("hold_after")
        sent = 0
        with open(path, "rb") as f:
            f.seek(start)
            while start + sent < size:
                limit = CHUNK
                for mark in (drop, hold):
                    if mark is not None and sent < mark:
                        limit = min(limit, mark - sent)
                data = f.read(limit)
                if not data:
                    break
                if chunked:
                    self.wfile.write(b"%x\r\n%s\r\n" % (len(data), data))
                else:
                    self.wfile.write(data)
                sent += len(data)
                if drop is not None and sent >= drop:
                    self.wfile.flush()
                    os.remove(os.path.join(STATE, "drop"))
                    wait_for(os.path.join(STATE, "reset"))
                    self.reset()
                    return
                if hold is not None and sent == hold:
                    self.wfile.flush()
                    wait_for(os.path.join(STATE, "release"))
        if chunked:
            self.wfile.write(b"0\r\n\r\n")

    def reset(self):
        """Closes the connection with a TCP reset (SO_LINGER 0) instead of an orderly end."""
        self.close_connection = True
        self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        os.close(self.connection.detach())  # the reader and writer still refer to the socket object

    def plain(self, status):
        self.send_response(status)
        self.send_header("Content-Length", "0")
        self.end_headers()


def main():
    os.makedirs(FILES, exist_ok=True)
    serve(Handler)


if __name__ == "__main__":
    main()
