#!/usr/bin/env python3
"""A local events service for the analytics tests.

analytics_server.py <folder>

Makes a test CA and a server certificate for 127.0.0.1 with openssl in the folder (ca.pem is the
CA the client must trust), serves HTTPS and plain HTTP on free loopback ports and prints
"<https port> <http port>". Each POST takes the first answer of script.json (a list of
{"status": n, "headers": {...}, "stall": seconds}; 200 when the list is empty) and is appended to
requests.jsonl as {"scheme", "path", "authorization", "content_type", "accept", "body", "json", "canonical"}:
"json" is the body read by Python's json, or null when it is not JSON; "canonical" tells whether
the body is exactly Python's compact, key-sorted, non-ASCII-keeping form of it.
"""
import http.server
import json
import os
import sys
import threading
import time

sys.dont_write_bytecode = True  # no cache folder beside the sources
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests"))
from tls_test_server import start_https_and_http

folder = sys.argv[1]


def path(name):
    return os.path.join(folder, name)


lock = threading.Lock()


def next_answer():
    try:
        with open(path("script.json"), encoding="utf-8") as f:
            script = json.load(f)
    except FileNotFoundError:
        script = []
    if not script:
        return {"status": 200}
    answer = script.pop(0)
    with open(path("script.json.tmp"), "w", encoding="utf-8") as f:
        json.dump(script, f)
    os.replace(path("script.json.tmp"), path("script.json"))
    return answer


def handler_for(scheme):
    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def do_POST(self):
            length = int(self.headers.get("Content-Length", "0"))
            body = self.rfile.read(length)
            with lock:
                answer = next_answer()
            stall = answer.get("stall", 0)
            if stall:
                time.sleep(stall)
            try:
                parsed = json.loads(body.decode("utf-8"))
            except (UnicodeDecodeError, ValueError):
                parsed = None
            canonical = parsed is not None and json.dumps(
                parsed, separators=(",", ":"), sort_keys=True, ensure_ascii=False).encode("utf-8") == body
            record = {"scheme": scheme, "path": self.path,
                      "authorization": self.headers.get("Authorization", ""),
                      "content_type": self.headers.get("Content-Type", ""),
                      "accept": self.headers.get("Accept", ""),
                      "body": body.decode("utf-8", "replace"), "json": parsed,
                      "canonical": canonical}
            with lock:
                with open(path("requests.jsonl"), "a", encoding="utf-8") as log:
                    log.write(json.dumps(record, ensure_ascii=False) + "\n")
            self.send_response(answer.get("status", 200))
            for name, value in answer.get("headers", {}).items():
                self.send_header(name, value)
            self.send_header("Content-Length", "0")
            self.end_headers()

        def log_message(self, *args):
            pass

    return Handler


def main():
    start_https_and_http(folder, "Tessaro Analytics Test CA", handler_for)
    sys.stdin.read()  # ends when the test closes its end


main()
