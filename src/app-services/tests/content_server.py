#!/usr/bin/env python3
"""A local update server for the content-update tests.

content_server.py <folder>

Makes a test CA and a server certificate for 127.0.0.1 with openssl in the folder (ca.pem is
the CA the client must trust), then serves HTTPS and plain HTTP on free loopback ports and
prints "<https port> <http port>". Every GET is answered from the folder's config.json, read
anew for each request: {"status": 200, "location": "..."} with the body from body.bin (a
"location" answers 302 with that Location). Each request is appended to requests.jsonl as
{"scheme", "path", "user_agent"}.
"""
import http.server
import json
import os
import sys
import threading

sys.dont_write_bytecode = True  # no cache folder beside the sources
from tls_test_server import start_https_and_http

folder = sys.argv[1]


def path(name):
    return os.path.join(folder, name)


lock = threading.Lock()


def handler_for(scheme):
    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            with lock:
                with open(path("requests.jsonl"), "a", encoding="utf-8") as log:
                    log.write(json.dumps({"scheme": scheme, "path": self.path,
                                          "user_agent": self.headers.get("User-Agent", "")}) + "\n")
                try:
                    with open(path("config.json"), encoding="utf-8") as f:
                        config = json.load(f)
                except FileNotFoundError:
                    config = {}
                try:
                    with open(path("body.bin"), "rb") as f:
                        body = f.read()
                except FileNotFoundError:
                    body = b""
            if config.get("location"):
                self.send_response(302)
                self.send_header("Location", config["location"])
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            self.send_response(config.get("status", 200))
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *args):
            pass

    return Handler


def main():
    start_https_and_http(folder, "Tessaro Test CA", handler_for)
    threading.Event().wait()  # until the test kills the server


if __name__ == "__main__":
    main()
