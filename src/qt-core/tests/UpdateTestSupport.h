// Shared set-up of the update tests: openssl-made certificates and signed packages, and local
// HTTP(S) servers (tests/update/test_server.py) run as helper processes.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace QtCoreUpdateTest {

// Folder of the certificates and packages made by tests/update/make_test_pki.sh for this build
// tree (TESSARO_UPDATE_TEST_PKI); the build's compiled-in update anchors are its "anchors".
const QString& Pki();
QString PkiFile(const QString& name);
QByteArray ReadFile(const QString& path);

// Lets Qt's TLS trust the test root (the default configuration's CA list becomes only that root).
void TrustTestRoot();

// A local server over a folder of its own; https with the test server certificate, or with the
// self-signed one.
class TestServer {
public:
    enum Kind { Http, Https, HttpsSelfSigned };
    explicit TestServer(Kind kind);
    ~TestServer();
    QUrl url(const QString& pathAndQuery) const;
    const QString& root() const { return root_; }
    void put(const QString& name, const QByteArray& data) const;
    QByteArray requestLog() const;

private:
    QString root_;
    QString scheme_;
    int port_ = 0;
    std::unique_ptr<QProcess> process_;
};

// Runs the event loop until the predicate holds (or 20 s pass); whether it held.
bool WaitFor(const std::function<bool()>& predicate);

}  // namespace QtCoreUpdateTest
