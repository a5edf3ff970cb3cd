#!/usr/bin/env python3
"""Loopback HTTP server for the store client's tests: a token endpoint and an API.

Usage: store_test_server.py STATE_DIR
Prints the port it listens on (127.0.0.1), then serves until killed. Each request reads
STATE_DIR/config.json (written by the test) and is appended to STATE_DIR/requests.jsonl
before it is answered.

config.json:
  "code":    token endpoint, grant_type=authorization_code:
             {"expect": {field: value, ...}, "challenge": S256 challenge,
              "statuses": [..], "response": {...}}
             Every form field must be expected (grant_type and code_verifier aside); the
             verifier must hash to the challenge. A mismatch answers 400 invalid_grant.
  "refresh": token endpoint, grant_type=refresh_token:
             {"expect": {...}, "statuses": [..], "response": {...}}
  "routes":  {path: {"statuses": [..], "body": text, "body_base64": bytes, "headers": {...}}};
             the status list is used one per request, its last entry repeating.
  "authorize": the sign-in page (a path ending in /openid-connect/auth) answers 302 to the
             request's redirect_uri with {"code": ...} and the request's state; without it, 404.
The token endpoint is "/token" or a path ending in "/openid-connect/token".
  "release": true lets requests to paths starting with /hold finish.
"""
import base64
import hashlib
import json
import sys
import threading
import time
import urllib.parse

sys.dont_write_bytecode = True  # no cache folder beside the sources
from loopback_server import QuietHandler, append_request, read_config, serve

STATE = sys.argv[1]
LOCK = threading.Lock()
COUNTS = {}


def next_status(key, statuses):
    with LOCK:
        n = COUNTS.get(key, 0)
        COUNTS[key] = n + 1
    return statuses[min(n, len(statuses) - 1)] if statuses else 200


class Handler(QuietHandler):
    def answer(self, status, body=b"", headers=None):
        if isinstance(body, str):
            body = body.encode()
        self.send_response(status)
        for key, value in (headers or {}).items():
            self.send_header(key, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def record(self, body):
        append_request(STATE, {"method": self.command, "path": self.path,
                               "headers": {k.lower(): v for k, v in self.headers.items()},
                               "body": body.decode("utf-8", "replace")})

    def token(self, cfg, body):
        form = urllib.parse.parse_qs(body.decode(), keep_blank_values=True, strict_parsing=False)
        if any(len(v) != 1 for v in form.values()):
            return self.answer(400, json.dumps({"error": "invalid_request"}))
        form = {k: v[0] for k, v in form.items()}
        grant = form.get("grant_type")
        part = cfg.get("code" if grant == "authorization_code" else "refresh", {})
        if grant not in ("authorization_code", "refresh_token"):
            return self.answer(400, json.dumps({"error": "unsupported_grant_type"}))
        expect = part.get("expect", {})
        allowed = set(expect) | {"grant_type"}
        bad = [k for k, v in expect.items() if form.get(k) != v]
        if "challenge" in part:
            allowed.add("code_verifier")
            verifier = form.get("code_verifier", "")
            digest = base64.urlsafe_b64encode(hashlib.sha256(verifier.encode()).digest())
            if not 43 <= len(verifier) <= 128 or digest.rstrip(b"=").decode() != part["challenge"]:
                bad.append("code_verifier")
        bad += sorted(set(form) - allowed)
        if bad:
            return self.answer(400, json.dumps({"error": "invalid_grant", "fields": bad}),
                               {"Content-Type": "application/json"})
        status = next_status("token:" + grant, part.get("statuses", []))
        response = part.get("response", {}) if status == 200 else {"error": "invalid_grant"}
        self.answer(status, json.dumps(response), {"Content-Type": "application/json"})

    def handle_any(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        self.record(body)
        cfg = read_config(STATE)
        path = urllib.parse.urlsplit(self.path).path
        if self.command == "POST" and (path == "/token" or path.endswith("/openid-connect/token")):
            return self.token(cfg, body)
        if path.endswith("/openid-connect/auth") and "authorize" in cfg:
            query = dict(urllib.parse.parse_qsl(urllib.parse.urlsplit(self.path).query))
            target = query.get("redirect_uri", "") + "?" + urllib.parse.urlencode(
                {"code": cfg["authorize"]["code"], "state": query.get("state", "")})
            return self.answer(302, "", {"Location": target})
        if path.startswith("/hold"):
            deadline = time.monotonic() + 60
            while not read_config(STATE).get("release") and time.monotonic() < deadline:
                time.sleep(0.01)
            return self.answer(200, "held")
        route = cfg.get("routes", {}).get(path)
        if route is None:
            return self.answer(404, "not found")
        status = next_status("route:" + path, route.get("statuses", []))
        body = base64.b64decode(route["body_base64"]) if "body_base64" in route else route.get("body", "")
        self.answer(status, body, route.get("headers"))

    do_GET = do_POST = do_PUT = do_DELETE = do_HEAD = do_PATCH = handle_any


def main():
    serve(Handler)


if __name__ == "__main__":
    main()
