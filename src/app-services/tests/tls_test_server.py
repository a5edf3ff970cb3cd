"""What the local HTTPS test servers share: a test CA and a certificate for 127.0.0.1 made with
openssl in a folder (ca.pem is the CA the client must trust), and an HTTPS and a plain HTTP
server on free loopback ports, each with the handler made for its scheme."""
import http.server
import os
import ssl
import subprocess
import threading


def openssl(*args):
    subprocess.run(["openssl", *args], check=True, capture_output=True)


def make_certificates(folder, ca_name):
    """ca.pem/ca.key (the CA named ca_name) and server.pem/server.key signed by it."""
    def path(name):
        return os.path.join(folder, name)

    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    openssl("req", "-x509", *ec, "-keyout", path("ca.key"), "-out", path("ca.pem"), "-days", "2",
            "-subj", "/CN=" + ca_name, "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    openssl("req", *ec, "-keyout", path("server.key"), "-out", path("server.csr"), "-subj", "/CN=127.0.0.1")
    with open(path("server.ext"), "w") as ext:
        ext.write("subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n"
                  "keyUsage=digitalSignature\nextendedKeyUsage=serverAuth\n")
    openssl("x509", "-req", "-in", path("server.csr"), "-CA", path("ca.pem"), "-CAkey", path("ca.key"),
            "-CAcreateserial", "-out", path("server.pem"), "-days", "2", "-extfile", path("server.ext"))


def start_https_and_http(folder, ca_name, handler_for):
    """Makes the certificates, starts both servers on their own threads (handler_for(scheme)
    gives each its handler class) and prints "<https port> <http port>"."""
    make_certificates(folder, ca_name)
    https = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler_for("https"))
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(folder, "server.pem"), os.path.join(folder, "server.key"))
    https.socket = context.wrap_socket(https.socket, server_side=True)
    plain = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler_for("http"))
    for server in (https, plain):
        threading.Thread(target=server.serve_forever, daemon=True).start()
    print(https.server_address[1], plain.server_address[1], flush=True)
