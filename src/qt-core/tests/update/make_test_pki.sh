#!/usr/bin/env bash
# Test certificates made with openssl into the folder given, once per build tree (configure time):
#   root (CA) -> intermediate (CA) -> leaf (RSA 2048), leaf-ec (P-256); other-root -> other-leaf;
#   self-leaf: self-signed with the leaf's subject; noski: no subject key identifier; server (localhost, from root); self-server;
#   server-unit: a TLS server certificate with the signing identity as its unit (from intermediate);
#   noeku-leaf: the leaf's key and subject without an extended key usage (from intermediate);
#   anyeku-leaf: the same with the usage anyExtendedKeyUsage alone.
# payload.bin: a Debian package "tessaro" 9.9. Signed packages: signed.pkg (leaf), other.pkg (other-leaf),
#   selfsigned.pkg, alone.pkg (leaf only), server-unit.pkg, noeku.pkg, anyeku.pkg; by the leaf with other contents:
#   old.pkg ("tessaro" 1.0), same.pkg ("tessaro" 3.1.4.77, the tests' running version), newer.pkg
#   ("tessaro" 5.0), skipped.pkg ("tessaro" 9.8), revision.pkg ("tessaro" 9.9-1), product.pkg
#   ("other" 9.9), raw.pkg (random bytes).
# anchors/: the trust anchors a build compiles in when no release folder is named (root, leaf).
set -euo pipefail
cd "$1"
q() { "$@" >/dev/null 2>&1; }
cat > ext.cnf <<'CNF'
[ca]
basicConstraints=critical,CA:TRUE
keyUsage=critical,keyCertSign,cRLSign
subjectKeyIdentifier=hash
authorityKeyIdentifier=keyid:always
[leaf]
basicConstraints=critical,CA:FALSE
keyUsage=critical,digitalSignature
extendedKeyUsage=codeSigning
subjectKeyIdentifier=hash
authorityKeyIdentifier=keyid:always
[server]
basicConstraints=critical,CA:FALSE
subjectAltName=DNS:localhost,IP:127.0.0.1
extendedKeyUsage=serverAuth
subjectKeyIdentifier=hash
authorityKeyIdentifier=keyid:always
[noeku]
basicConstraints=critical,CA:FALSE
keyUsage=critical,digitalSignature
subjectKeyIdentifier=hash
authorityKeyIdentifier=keyid:always
[anyeku]
basicConstraints=critical,CA:FALSE
keyUsage=critical,digitalSignature
extendedKeyUsage=anyExtendedKeyUsage
subjectKeyIdentifier=hash
authorityKeyIdentifier=keyid:always
CNF
rsa() { q openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$1.key"; }
root() {  # name subject
  rsa "$1"
  q openssl req -x509 -new -key "$1.key" -subj "$2" -days 3650 -out "$1.pem" \
    -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign \
    -addext subjectKeyIdentifier=hash
}
issue() {  # name subject issuer section
  q openssl req -new -key "$1.key" -subj "$2" -out "$1.csr"
  q openssl x509 -req -in "$1.csr" -CA "$3.pem" -CAkey "$3.key" -CAcreateserial -days 3650 \
    -extfile ext.cnf -extensions "$4" -out "$1.pem"
}
root root "/CN=Test Root"
rsa intermediate; issue intermediate "/CN=Test Intermediate" root ca
rsa leaf; issue leaf "/CN=Test Signer/OU=ABCDE12345" intermediate leaf
q openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out leaf-ec.key
issue leaf-ec "/CN=Test EC Signer/OU=ABCDE12345" intermediate leaf
root other-root "/CN=Other Root"
rsa other-leaf; issue other-leaf "/CN=Test Signer/OU=ABCDE12345" other-root leaf
q openssl req -x509 -new -key leaf.key -subj "/CN=Test Signer/OU=ABCDE12345" -days 3650 -out self-leaf.pem \
  -addext subjectKeyIdentifier=hash -addext extendedKeyUsage=codeSigning
q openssl req -x509 -new -key leaf.key -subj "/CN=No Identifier" -days 3650 -out noski.pem \
  -addext subjectKeyIdentifier=none
rsa server; issue server "/CN=localhost" root server
rsa server-unit; issue server-unit "/CN=localhost/OU=ABCDE12345" intermediate server
cp leaf.key noeku-leaf.key; issue noeku-leaf "/CN=Test Signer/OU=ABCDE12345" intermediate noeku
cp leaf.key anyeku-leaf.key; issue anyeku-leaf "/CN=Test Signer/OU=ABCDE12345" intermediate anyeku
rsa self-server
q openssl req -x509 -new -key self-server.key -subj "/CN=localhost" -days 3650 -out self-server.pem \
  -addext subjectAltName=DNS:localhost,IP:127.0.0.1
cat intermediate.pem root.pem > chain.pem
cat leaf.pem chain.pem > app-chain.pem
deb() {  # out package version
  rm -rf deb-root && mkdir -p deb-root/DEBIAN deb-root/opt/tessaro
  head -c 5000 /dev/urandom > deb-root/opt/tessaro/data.bin
  printf 'Package: %s\nVersion: %s\nArchitecture: all\nMaintainer: Test <test@example.invalid>\nDescription: test package\n' \
    "$2" "$3" > deb-root/DEBIAN/control
  q dpkg-deb --root-owner-group --build deb-root "$1"
  rm -rf deb-root
}
deb payload.bin tessaro 9.9
sign() {  # out signer key extra-certs [content]
  q openssl cms -sign -binary -nodetach -outform DER -md sha256 -in "${5:-payload.bin}" -signer "$2" -inkey "$3" \
    ${4:+-certfile "$4"} -out "$1"
}
sign signed.pkg leaf.pem leaf.key chain.pem
sign ec.pkg leaf-ec.pem leaf-ec.key chain.pem
sign other.pkg other-leaf.pem other-leaf.key other-root.pem
sign selfsigned.pkg self-leaf.pem leaf.key
sign alone.pkg leaf.pem leaf.key
sign server-unit.pkg server-unit.pem server-unit.key chain.pem
sign noeku.pkg noeku-leaf.pem noeku-leaf.key chain.pem
sign anyeku.pkg anyeku-leaf.pem anyeku-leaf.key chain.pem
deb old.deb tessaro 1.0; sign old.pkg leaf.pem leaf.key chain.pem old.deb
deb same.deb tessaro 3.1.4.77; sign same.pkg leaf.pem leaf.key chain.pem same.deb
deb newer.deb tessaro 5.0; sign newer.pkg leaf.pem leaf.key chain.pem newer.deb
deb skipped.deb tessaro 9.8; sign skipped.pkg leaf.pem leaf.key chain.pem skipped.deb
deb revision.deb tessaro 9.9-1; sign revision.pkg leaf.pem leaf.key chain.pem revision.deb
deb product.deb other 9.9; sign product.pkg leaf.pem leaf.key chain.pem product.deb
head -c 5000 /dev/urandom > raw.bin; sign raw.pkg leaf.pem leaf.key chain.pem raw.bin
# The genuine certificates carrying a signature made with another key.
q openssl cms -sign -binary -nodetach -outform DER -md sha256 -in payload.bin -signer other-leaf.pem \
  -inkey other-leaf.key -nocerts -certfile app-chain.pem -out forged.pkg
mkdir -p anchors
cp root.pem anchors/root.pem
cp leaf.pem anchors/package-signer.pem
cp leaf.pem anchors/app-signer.pem
printf 'ABCDE12345\n' > anchors/identity.txt
echo ok
