"""What the store's loopback test servers share: a state folder whose config.json the test
rewrites between requests, a requests.jsonl log each request is appended to before it is
answered, and a threaded server on 127.0.0.1 that prints its port and serves until killed."""
import json
import os
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

_LOG_LOCK = threading.Lock()


def read_config(state):
    """STATE/config.json as written by the test; {} while it is missing or half written."""
    try:
        with open(os.path.join(state, "config.json"), encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError):
        return {}


def append_request(state, entry):
    """Appends one JSON line to STATE/requests.jsonl (one writer at a time)."""
    with _LOG_LOCK:
        with open(os.path.join(state, "requests.jsonl"), "a", encoding="utf-8") as f:
            f.write(json.dumps(entry) + "\n")


class QuietHandler(BaseHTTPRequestHandler):
    """HTTP/1.1 with keep-alive and no access log on stderr."""
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass


def serve(handler):
    """Listens on a free loopback port, prints it and serves until the process is killed."""
    server = ThreadingHTTPServer(("127.0.0.1", 0), handler)
    server.daemon_threads = True
    print(server.server_address[1], flush=True)
    server.serve_forever()
