#include "app-services/NVTSIpcServer.h"

#include "app/threading/NVTSThreadManager.h"
#include "portable-core/log/DebugPrint.h"
#include "portable-core/log/TraceScope.h"
#include "qt-core/Components/NVQTLog.h"
#include "qt-core/Components/NVQTSafeConnect.h"

#include <QDataStream>
#include <QPointer>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

NPL_DBG_MODULE("NVTSIpcServer");

namespace {

// What Qt may hold unread for one connection; a valid frame is far smaller.
constexpr qint64 kReadBufferSize = 64 * 1024;

}  // namespace

NVTSIpcServer::NVTSIpcServer() : QObject(nullptr) {}

NVTSIpcServer::~NVTSIpcServer() { Stop(); }

int NVTSIpcServer::ArrayToInt(const QByteArray& header)
{
    QDataStream stream(header);
    qint32 value = 0;
    stream >> value;
    return value;
}

void NVTSIpcServer::Start()
{
    if (mThread != nullptr)
        return;
    mBreadcrumb.AddThreadId();
    mBreadcrumb.AddNowTimestamp();
    mBreadcrumb.SetLevel(NVTSSentryBreadcrumb::LevelInfo);

    mThread = new QThread();
    mThread->setObjectName(QStringLiteral("IPC"));
    mThread->start(QThread::InheritPriority);
    mBreadcrumb.SetMessage("NVTSIpcServer::Start() - TCP listen thread started");
    mBreadcrumb.AddToSentry();

    NVTSThreadManager::dispatchToThread(mThread, [this] {
        mServer = new QTcpServer();
        NVQTSafeConnect::SafeConnect(
            mServer, &QTcpServer::newConnection, mServer, [this] { ClientConnected(); }, Qt::DirectConnection);
        if (!mServer->listen(QHostAddress(QHostAddress::LocalHost), kPort))
            NPL_ERR("Could not listen on 127.0.0.1:%d, no hand-over from a second launch: %s", int(kPort),
                    mServer->errorString().toUtf8().constData());
    });
}

void NVTSIpcServer::Stop()
{
    if (mThread == nullptr)
        return;
    mBreadcrumb.SetMessage("NVTSIpcServer::Stop() - before dispatchToThread");
    mBreadcrumb.AddToSentry();

    QSemaphore closed;
    NVTSThreadManager::dispatchToThread(mThread, [this, &closed] {
        // The connections are the listening socket's children and go with it; they are
        // silenced first so that none reports its end into the tables being cleared.
        for (auto it = mBuffers.keyBegin(); it != mBuffers.keyEnd(); ++it)
            (*it)->disconnect();
        mBuffers.clear();
        mPendingLengths.clear();
        mConnectionCount = 0;
        if (mServer != nullptr) {
            mServer->close();
            delete mServer;
            mServer = nullptr;
        }
        mBreadcrumb.SetMessage("NVTSIpcServer::Stop() - dispatchToThread");
        mBreadcrumb.AddToSentry();
        closed.release();
    });
    closed.acquire();

    mBreadcrumb.SetMessage("NVTSIpcServer::Stop() - after dispatchToThread");
    mBreadcrumb.AddToSentry();
    mThread->quit();
    mThread->wait();
    delete mThread;
    mThread = nullptr;
}

void NVTSIpcServer::ClientConnected()
{
    while (mServer != nullptr && mServer->hasPendingConnections()) {
        QTcpSocket* connection = mServer->nextPendingConnection();
        connection->setReadBufferSize(kReadBufferSize);
        NVQTSafeConnect::SafeConnect(
            connection, &QTcpSocket::readyRead, connection, [this, connection] { ReadyRead(connection); },
            Qt::DirectConnection);
        NVQTSafeConnect::SafeConnect(
            connection, &QTcpSocket::disconnected, connection, [this, connection] { ClientDisconnected(connection); },
            Qt::DirectConnection);
        mBuffers.insert(connection, QByteArray());
        mPendingLengths.insert(connection, 0);
        ++mConnectionCount;
        if (connection->bytesAvailable() > 0)
            ReadyRead(connection);
    }
}

void NVTSIpcServer::ReadyRead(QTcpSocket* connection)
{
    CDbgPrintFunction trace("void NVTSIpcServer::ReadyRead()", &s_dbgModule.handle(), eDbgPrintLevelInfo);
    auto buffer = mBuffers.find(connection);
    if (buffer == mBuffers.end())
        return;
    qint32 length = mPendingLengths.value(connection);
    while (connection->bytesAvailable() > 0) {
        buffer->append(connection->readAll());
        for (;;) {
            if (length == 0) {
                if (buffer->size() < 4)
                    break;
                length = ArrayToInt(buffer->left(4));
                buffer->remove(0, 4);
                mPendingLengths[connection] = length;
                if (length < 0 || length > kMaxFrameLength) {
                    NPL_WRN("Frame length %d out of range: connection closed", int(length));
                    CloseConnection(connection);
                    return;
                }
                if (length == 0)
                    continue;
            }
            if (buffer->size() < length)
                break;
            const QByteArray message = buffer->left(length);
            buffer->remove(0, length);
            length = 0;
            mPendingLengths[connection] = 0;
            NVTSThreadManager::dispatchToMainThread([self = QPointer<NVTSIpcServer>(this), message] {
                if (self)
                    self->HandleMessage(message);
            });
        }
    }
}

void NVTSIpcServer::ClientDisconnected(QTcpSocket* connection)
{
    if (!mBuffers.contains(connection))
        return;
    mBuffers.remove(connection);
    mPendingLengths.remove(connection);
    --mConnectionCount;
    connection->deleteLater();
}

void NVTSIpcServer::CloseConnection(QTcpSocket* connection)
{
    connection->disconnect();
    mBuffers.remove(connection);
    mPendingLengths.remove(connection);
    --mConnectionCount;
    connection->abort();
    connection->deleteLater();
}

void NVTSIpcServer::HandleMessage(const QByteArray& message)
{
    const QString text = QString::fromUtf8(message);
    NPL_INF("Received data: %s", text.toUtf8().constData());
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (ok && value == 1) {
        NVQT_LOG("Open window because of second instance");
        emit openWindow();
    }
}
