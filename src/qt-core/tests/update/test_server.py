#!/usr/bin/env python3
"""Local HTTP(S) server for the update tests.

usage: test_server.py ROOT [CERT KEY]
Serves files from ROOT and a few special paths; prints "PORT <n>" once listening.
  /empty            200 with an empty body
  /missing          404 with the text "no such page"
  /stall            200 announcing 100 bytes, sends 10, then stalls
  /redirect?to=URL  302 to URL
  POST /ping        stores the body in ROOT/posted-<n>.json, answers 200 "ok"
Every request line is appended to ROOT/requests.log with its User-Agent.
"""
import http.server, os, ssl, sys, threading, time, urllib.parse

root = sys.argv[1]
posts = 0
lock = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def record(self):
        with open(os.path.join(root, "requests.log"), "a") as f:
            f.write("%s %s %s\n" % (self.command, self.path, self.headers.get("User-Agent", "")))

    def reply(self, code, body=b"", headers=()):
        self.send_response(code)
        for k, v in headers:
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        self.record()
        url = urllib.parse.urlsplit(self.path)
        if url.path == "/empty":
            return self.reply(200)
        if url.path == "/missing":
            return self.reply(404, b"no such page")
        if url.path == "/stall":
            self.send_response(200)
            self.send_header("Content-Length", "100")
            self.end_headers()
            self.wfile.write(b"x" * 10)
            self.wfile.flush()
            time.sleep(60)
            return
        if url.path == "/redirect":
            to = urllib.parse.parse_qs(url.query)["to"][0]
            return self.reply(302, b"", [("Location", to)])
        path = os.path.normpath(os.path.join(root, url.path.lstrip("/")))
        if not path.startswith(root) or not os.path.isfile(path):
            return self.reply(404, b"not found")
        with open(path, "rb") as f:
            self.reply(200, f.read())

    def do_POST(self):
        global posts
        self.record()
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        with lock:
            posts += 1
            n = posts
        with open(os.path.join(root, "posted-%d.json" % n), "wb") as f:
            f.write(body)
        self.reply(200, b"ok")


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
if len(sys.argv) > 3:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[2], sys.argv[3])
    server.socket = context.wrap_socket(server.socket, server_side=True)
print("PORT %d" % server.server_address[1], flush=True)
server.serve_forever()
