/*
 * Gives the update tests their keys, their local servers and a bounded way to wait. The key folder
 * comes from the environment and is looked up once, and both the servers' certificates and the
 * test root are read from it. A server object starts a Python helper over its own folder, learns
 * the port from the helper's first output line, and ends the helper when destroyed. Tests place
 * files in that folder, build addresses from the port and read back the request log. TrustTestRoot
 * has to run before an https request that relies on the default TLS configuration.
 */
#include "UpdateTestSupport.h"

#include "TestSupport.h"
#include "portable-core/tests/HelperProcess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace QtCoreUpdateTest {

namespace {
QString scriptPath(const char* name) {
    return QString::fromLocal8Bit(std::getenv("TESSARO_SOURCE_DIR")) + "/src/qt-core/tests/update/" + name;
}
QString makeFolder(const char* name) {
    const QString path = QString::fromStdString(QtCoreTest::Root()) + "/" + name;
    QDir().mkpath(path);
    return path;
}
}  // namespace

// The check runs on the first call, so a missing folder is reported once. The failure does not
// stop the test, and later calls return the same path.
const QString& Pki() {
    // Made once per build tree at configure time: the build compiles in its anchors.
    static const QString folder = [] {
        const QString path = QString::fromLocal8Bit(std::getenv("TESSARO_UPDATE_TEST_PKI"));
        if (path.isEmpty() || !QFile::exists(path + "/ok")) ADD_FAILURE() << "no update test keys: " << qPrintable(path);
        return path;
    }();
    return folder;
}

QString PkiFile(const QString& name) { return Pki() + "/" + name; }

// A file that cannot be opened reads as empty, so a request log that does not exist yet looks like
// one without requests.
QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TrustTestRoot() {
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setCaCertificates(QSslCertificate::fromPath(PkiFile("root.pem")));
    QSslConfiguration::setDefaultConfiguration(configuration);
}

TestServer::TestServer(Kind kind) : scheme_(kind == Http ? "http" : "https") {
    // Numbers the servers of this process, giving each a folder of its own such as server-1 and
    // server-2.
    static int count = 0;
    root_ = makeFolder(qPrintable(QString("server-%1").arg(++count)));
    QStringList arguments{scriptPath("test_server.py"), root_};
    if (kind == Https) arguments << PkiFile("server.pem") << PkiFile("server.key");
    if (kind == HttpsSelfSigned) arguments << PkiFile("self-server.pem") << PkiFile("self-server.key");
    process_ = std::make_unique<QProcess>();
    process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The modifier runs in the child process, where getpid would return the child's number. The
    // capture is evaluated beforehand, in the test process.
    process_->setChildProcessModifier([test = getpid()] { HelperProcess::EndWithTest(test); });
    process_->start("python3", arguments);
    // The line may arrive in pieces: parse it only once whole.
    QDeadlineTimer deadline(20000);
    while (!process_->canReadLine() && !deadline.hasExpired()) process_->waitForReadyRead(1000);
    // A line such as "PORT 8123" gives 8123 from its sixth character on. Other text, or no line
    // before the deadline, leaves the port at 0, which is reported as a failed start.
    const QByteArray line = process_->readLine().trimmed();
    if (line.startsWith("PORT ")) port_ = line.mid(5).toInt();
    if (port_ == 0) ADD_FAILURE() << "test server did not start: " << line.constData();
}

TestServer::~TestServer() {
    process_->kill();
    process_->waitForFinished(5000);
}

QUrl TestServer::url(const QString& pathAndQuery) const {
    const QString host = scheme_ == "https" ? "localhost" : "127.0.0.1";
    // The path is filled in last, so a percent escape in it, such as %20, is not mistaken for a
    // placeholder by a later arg call. It has to begin with a slash, as none is added after the
    // port.
    return QUrl(QString("%1://%2:%3%4").arg(scheme_, host).arg(port_).arg(pathAndQuery));
}

void TestServer::put(const QString& name, const QByteArray& data) const {
    QFile file(root_ + "/" + name);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(data);
}

QByteArray TestServer::requestLog() const { return ReadFile(root_ + "/requests.log"); }

bool WaitFor(const std::function<bool()>& predicate) {
    QDeadlineTimer deadline(20000);
    // The predicate is asked before the deadline is looked at, so a condition that already holds
    // returns true without running any events.
    while (!predicate()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

}  // namespace QtCoreUpdateTest
