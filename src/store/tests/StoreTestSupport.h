// Shared pieces of the store client's tests: the application object, a loopback test server
// (store_test_server.py) and a capture of every log line.
#pragma once

#include "portable-core/log/DebugPrint.h"
#include "portable-core/log/DebugSettings.h"
#include "portable-core/tests/HelperProcess.h"
#include "portable-core/tests/SourceTree.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSaveFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace storetest {

inline void ensureApp()
{
    if (QCoreApplication::instance() != nullptr)
        return;
    static int argc = 1;
    static char name[] = "store-tests";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);
}

// Runs the event loop until the condition holds; generous, so a slow machine still passes.
inline bool waitFor(const std::function<bool()>& condition, int timeoutMs = 30000)
{
    return QTest::qWaitFor(condition, timeoutMs);
}

// Lets queued work run without waiting for anything in particular.
inline void drainEvents()
{
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// A port on 127.0.0.1 that nobody listens on: connections are refused at once.
inline quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

// A loopback server script (see loopback_server.py; its path from the source root) run by python3 on a private state folder, for
// the life of the object: the port it prints, the config.json it reads for each request and the
// requests.jsonl each request is logged to.
class LoopbackServer {
public:
    LoopbackServer(const char* script, const char* what)
    {
        mProcess.setProgram(QStringLiteral("/usr/bin/python3"));
        mProcess.setArguments({QString::fromStdString(SourceTreePath(script)), mDir.path()});
        mProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        mProcess.setChildProcessModifier([test = getpid()] { HelperProcess::EndWithTest(test); });
        mProcess.start();
        if (!mProcess.waitForStarted(30000) || !mProcess.waitForReadyRead(30000)) {
            ADD_FAILURE() << what << " did not start";
            return;
        }
        mPort = mProcess.readLine().trimmed().toUShort();
    }
    ~LoopbackServer()
    {
        mProcess.kill();
        mProcess.waitForFinished(30000);
    }

    quint16 port() const { return mPort; }
    // A file in the state folder.
    QString statePath(const QString& name) const { return mDir.filePath(name); }

    void setConfig(const QJsonObject& config)
    {
        QSaveFile file(statePath(QStringLiteral("config.json")));
        file.open(QIODevice::WriteOnly);
        file.write(QJsonDocument(config).toJson());
        file.commit();
    }
    // Every request logged so far, as the script wrote it.
    std::vector<QJsonObject> loggedRequests() const
    {
        std::vector<QJsonObject> result;
        QFile file(statePath(QStringLiteral("requests.jsonl")));
        if (!file.open(QIODevice::ReadOnly))
            return result;
        while (!file.atEnd()) {
            const QByteArray line = file.readLine().trimmed();
            if (!line.isEmpty())
                result.push_back(QJsonDocument::fromJson(line).object());
        }
        return result;
    }
    void clearRequests() const { QFile::remove(statePath(QStringLiteral("requests.jsonl"))); }

private:
    QTemporaryDir mDir;
    QProcess mProcess;
    quint16 mPort = 0;
};

// The store's test server (store_test_server.py): a token endpoint and an API.
class TestServer : public LoopbackServer {
public:
    TestServer() : LoopbackServer(STORE_TEST_SERVER, "test server") {}

    QUrl url(const QString& path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path));
    }
    QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }

    // Every request received so far: method, path, headers (lower-case names), body.
    std::vector<QJsonObject> requests() const { return loggedRequests(); }
    int count(const QString& path) const
    {
        int n = 0;
        for (const auto& request : requests())
            if (request.value(QStringLiteral("path")).toString() == path)
                ++n;
        return n;
    }
};

// Collects every line of the process log and every Qt message while it lives. Lines may come
// from any thread (Qt's network thread writes warnings); reads made while other threads still log
// go through count, contains or expectNoneOf.
class LogCapture {
public:
    LogCapture()
    {
        {
            std::lock_guard<std::mutex> guard(currentMutex());
            sCurrent = this;
        }
        mSavedSinks = sDbgSettings.sinks.load();
        sDbgSettings.sinks = kDbgSinkCallback;
        dbgsetcallback(&LogCapture::capture, nullptr);
        mPreviousHandler = qInstallMessageHandler(&LogCapture::captureQt);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(mPreviousHandler);
        dbgsetcallback(nullptr, nullptr);
        sDbgSettings.sinks = mSavedSinks;
        // A writer that loaded a handler before may still call it: it finds no capture from here.
        std::lock_guard<std::mutex> guard(currentMutex());
        sCurrent = nullptr;
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    int count(const std::string& text) const
    {
        std::lock_guard<std::mutex> guard(currentMutex());
        int found = 0;
        for (const auto& line : lines)
            if (line.find(text) != std::string::npos)
                ++found;
        return found;
    }
    bool contains(const std::string& text) const { return count(text) > 0; }
    // Fails the test for each secret that a captured line shows.
    void expectNoneOf(const std::vector<QString>& secrets) const
    {
        std::vector<std::string> seen;
        {
            std::lock_guard<std::mutex> guard(currentMutex());
            seen = lines;
        }
        for (const auto& secret : secrets) {
            if (secret.isEmpty())
                continue;
            for (const auto& line : seen)
                EXPECT_EQ(line.find(secret.toStdString()), std::string::npos)
                    << "a log line shows a secret: " << line;
        }
    }

    std::vector<std::string> lines;

private:
    // Guards sCurrent and the current capture's lines; made once and never destroyed, as late
    // writers may still take it.
    static std::mutex& currentMutex()
    {
        static std::mutex* const mutex = new std::mutex;
        return *mutex;
    }
    static void add(std::string line)
    {
        std::lock_guard<std::mutex> guard(currentMutex());
        if (sCurrent != nullptr)
            sCurrent->lines.push_back(std::move(line));
    }
    static void capture(void*, int, const char* line, int length)
    {
        add(std::string(line, static_cast<size_t>(length)));
    }
    static void captureQt(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        add(message.toStdString());
    }
    static inline LogCapture* sCurrent = nullptr;
    uint32_t mSavedSinks = 0;
    QtMessageHandler mPreviousHandler = nullptr;
};

// A token in the dotted form with the given claims (the signature is not checked).
inline QString tokenWith(const QJsonObject& claims)
{
    const auto part = [](const QByteArray& b) {
        return b.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    };
    return QString::fromLatin1(part("{\"alg\":\"none\"}") + "." +
                               part(QJsonDocument(claims).toJson(QJsonDocument::Compact)) + ".sig");
}

}  // namespace storetest
