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
import ssl
import subprocess
import sys
import threading

folder = sys.argv[1]


def path(name):
    return os.path.join(folder, name)


def openssl(*args):
    subprocess.run(["openssl", *args], check=True, capture_output=True)


def make_certificates():
    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    openssl("req", "-x509", *ec, "-keyout", path("ca.key"), "-out", path("ca.pem"), "-days", "2",
            "-subj", "/CN=Tessaro Test CA", "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    openssl("req", *ec, "-keyout", path("server.key"), "-out", path("server.csr"), "-subj", "/CN=127.0.0.1")
    with open(path("server.ext"), "w") as ext:
        ext.write("subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n"
                  "keyUsage=digitalSignature\nextendedKeyUsage=serverAuth\n")
    openssl("x509", "-req", "-in", path("server.csr"), "-CA", path("ca.pem"), "-CAkey", path("ca.key"),
            "-CAcreateserial", "-out", path("server.pem"), "-days", "2", "-extfile", path("server.ext"))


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
    make_certificates()
    https = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler_for("https"))
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(path("server.pem"), path("server.key"))
    https.socket = context.wrap_socket(https.socket, server_side=True)
    plain = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler_for("http"))
    threading.Thread(target=plain.serve_forever, daemon=True).start()
    print(https.server_address[1], plain.server_address[1], flush=True)
    https.serve_forever()


if __name__ == "__main__":
    main()
