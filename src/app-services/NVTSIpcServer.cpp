/*
 * Accepts local connections on a thread of its own, cuts their byte streams into frames and passes
 * each message to the main thread. Start creates the thread and, on it, the listening socket;
 * ClientConnected enters each accepted connection into two tables, one for unread bytes and one
 * for the length awaited. ReadFrom works on those tables until a frame is complete, then
 * HandleMessage opens the window or posts an open event. Stop clears sockets and tables on the IPC
 * thread before it ends that thread, so the tables need no lock.
 */
#include "app-services/NVTSIpcServer.h"

#include "app-threading/NVTSThreadManager.h"
#include "portable-core/log/DebugPrint.h"
#include "portable-core/log/TraceScope.h"
#include "qt-core/Components/NVQTLog.h"
#include "qt-core/Components/NVQTSafeConnect.h"
#include "store/NVBZLogRedaction.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QFileOpenEvent>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>

#include <future>

#include <sys/socket.h>
#include <unistd.h>

NPL_DBG_MODULE("NVTSIpcServer");

namespace {

// What Qt may hold unread for one connection; a valid frame is far smaller.
constexpr qint64 kReadBufferSize = 64 * 1024;

// Asks the kernel for the user at the other end of the socket. A query that fails counts as
// another user, because both conditions must hold.
bool PeerIsThisUser(QLocalSocket* connection)
{
    struct ucred credentials = {};
    socklen_t length = sizeof credentials;
    return getsockopt(int(connection->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 &&
           credentials.uid == getuid();
}

// Listens at the path unless a live listener answers there. Qt puts an owner-only socket in
// place by renaming it over the path, so a socket file nobody answers on (left by an instance
// that ended without stopping) is simply replaced, and a live one must be asked first.
// Answers why it could not listen; empty on success.
QString Listen(QLocalServer& server, const QString& path)
{
    QLocalSocket probe;
    probe.connectToServer(path);
    // A live listener sees this probe as a connection that ends without sending a frame.
    if (probe.waitForConnected(1000)) {
        probe.abort();
        return QStringLiteral("another instance listens there");
    }
    QLocalServer::removeServer(path);
    // The option takes effect when listening begins, so it has to be set before listen.
    server.setSocketOptions(QLocalServer::UserAccessOption);
    return server.listen(path) ? QString() : server.errorString();
}

}  // namespace

QString NVTSIpcServer::SocketPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QStringLiteral("/Tessaro-single-instance");
}

NVTSIpcServer::NVTSIpcServer() : QObject(nullptr) {}

NVTSIpcServer::~NVTSIpcServer() { Stop(); }

int NVTSIpcServer::ArrayToInt(const QByteArray& header)
{
    QDataStream stream(header);
    // Stays 0 when the header holds fewer than four bytes, since a failed read yields 0; ReadFrom
    // calls this only with four.
    qint32 value = 0;
    stream >> value;
    return value;
}

void NVTSIpcServer::Start()
{
    // A non-null mThread marks the started state. Stop resets it as its last step, after which
    // Start may run again.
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

    // The socket is created inside the job so that it, and the connections it hands out, belong to
    // the IPC thread. When listening fails, the thread and mServer stay in place, and Stop clears
    // them in the same way.
    NVTSThreadManager::dispatchToThread(mThread, [this] {
        mServer = new QLocalServer();
        // This object lives on the GUI thread, so an automatic connection would queue the slot
        // there; a direct one runs it on the IPC thread, where the tables belong.
        NVQTSafeConnect::SafeConnect(mServer, &QLocalServer::newConnection, this, &NVTSIpcServer::ClientConnected,
                                     Qt::DirectConnection);
        const QString path = SocketPath();
        const QString failure = Listen(*mServer, path);
        if (!failure.isEmpty())
            NPL_ERR("Could not listen on %s, no hand-over from a second launch: %s", path.toUtf8().constData(),
                    failure.toUtf8().constData());
    });
}

void NVTSIpcServer::Stop()
{
    if (mThread == nullptr)
        return;
    mBreadcrumb.SetMessage("NVTSIpcServer::Stop() - before dispatchToThread");
    mBreadcrumb.AddToSentry();

    // A standard promise rather than a Qt semaphore: the thread sanitizer sees its hand-over of
    // the members the job writes.
    std::promise<void> closed;
    std::future<void> done = closed.get_future();
    // The job may hold a reference to the local promise because Stop does not return before the
    // job has fulfilled it.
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
        closed.set_value();
    });
    // The job writes mBreadcrumb too, so the lines below may use it only once the job is done.
    done.wait();

    mBreadcrumb.SetMessage("NVTSIpcServer::Stop() - after dispatchToThread");
    mBreadcrumb.AddToSentry();
    mThread->quit();
    mThread->wait();
    delete mThread;
    mThread = nullptr;
}

void NVTSIpcServer::ClientConnected()
{
    // Takes all waiting connections at once, so a later signal may find none left.
    while (mServer != nullptr && mServer->hasPendingConnections()) {
        QLocalSocket* connection = mServer->nextPendingConnection();
        if (!PeerIsThisUser(connection)) {
            NPL_WRN("Connection from another user refused");
            connection->abort();
            connection->deleteLater();
            continue;
        }
        connection->setReadBufferSize(kReadBufferSize);
        NVQTSafeConnect::SafeConnect(connection, &QLocalSocket::readyRead, this, &NVTSIpcServer::ReadyRead,
                                     Qt::DirectConnection);
        NVQTSafeConnect::SafeConnect(connection, &QLocalSocket::disconnected, this,
                                     &NVTSIpcServer::ClientDisconnected, Qt::DirectConnection);
        // Being a key of mBuffers is what marks a connection as served: the reading and closing
        // code looks it up there. Both tables and the count must change together.
        mBuffers.insert(connection, QByteArray());
        mPendingLengths.insert(connection, 0);
        ++mConnectionCount;
        // Bytes that came in before readyRead was connected may raise no further signal, so they
        // are read here.
        if (connection->bytesAvailable() > 0)
            ReadFrom(connection);
    }
}

void NVTSIpcServer::ReadyRead()
{
    CDbgPrintFunction trace("void NVTSIpcServer::ReadyRead()", &s_dbgModule.handle(), eDbgPrintLevelInfo);
    // A copy: reading may close a connection and drop it from the table.
    const QList<QLocalSocket*> connections = mBuffers.keys();
    for (QLocalSocket* connection : connections)
        if (mBuffers.contains(connection) && connection->bytesAvailable() > 0)
            ReadFrom(connection);
}

// Collects the bytes of one connection and sends off each complete frame. A pending length of 0
// means that a header is awaited, any other value that a payload is. If 00 00 00 arrives first, it
// stays in the buffer; when 01 31 follows, the length becomes 1, the payload "1" is dispatched and
// the length returns to 0. Several frames in one read are handled by the inner loop.
void NVTSIpcServer::ReadFrom(QLocalSocket* connection)
{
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
                // Checked before the payload is awaited, so a header cannot make the buffer wait
                // for more than 1024 bytes. The return is needed because CloseConnection removes
                // the table entry that buffer points to.
                if (length < 0 || length > kMaxFrameLength) {
                    NPL_WRN("Frame length %d out of range: connection closed", int(length));
                    CloseConnection(connection);
                    return;
                }
                // An empty frame is its header alone: nothing is dispatched and the next four
                // bytes are read as a new header.
                if (length == 0)
                    continue;
            }
            if (buffer->size() < length)
                break;
            const QByteArray message = buffer->left(length);
            buffer->remove(0, length);
            length = 0;
            mPendingLengths[connection] = 0;
            // The job may run after this object has been destroyed; the QPointer is null then and
            // the message is dropped.
            NVTSThreadManager::dispatchToMainThread([self = QPointer<NVTSIpcServer>(this), message] {
                if (self)
                    self->HandleMessage(message);
            });
        }
    }
}

// Finds the ended connections by their state, as the slot is not told which one signalled.
// Deletion is deferred because the socket may still be in the middle of emitting its signal.
void NVTSIpcServer::ClientDisconnected()
{
    const QList<QLocalSocket*> connections = mBuffers.keys();
    for (QLocalSocket* connection : connections) {
        if (connection->state() != QLocalSocket::UnconnectedState)
            continue;
        mBuffers.remove(connection);
        mPendingLengths.remove(connection);
        --mConnectionCount;
        connection->deleteLater();
    }
}

void NVTSIpcServer::CloseConnection(QLocalSocket* connection)
{
    // Signals are cut first, so that abort does not run ClientDisconnected in the middle of this
    // cleanup.
    connection->disconnect();
    mBuffers.remove(connection);
    mPendingLengths.remove(connection);
    --mConnectionCount;
    connection->abort();
    connection->deleteLater();
}

void NVTSIpcServer::HandleMessage(const QByteArray& message)
{
    // The type byte 0x02 cannot begin a decimal number, so an item is never mistaken for the text
    // "1".
    if (message.startsWith(kOpenItemType)) {
        const QString item = QString::fromUtf8(message.mid(1));
        NPL_INF("Received item to open: %s", NVBZLogRedaction::redactLink(item).constData());
        QCoreApplication* application = QCoreApplication::instance();
        if (application == nullptr || item.isEmpty())
            return;
        // A leading slash selects the file form of the event, so "/tmp/a.zip" travels as a path;
        // anything else is parsed as a URL. The event queue takes ownership of the posted event.
        if (item.startsWith(QLatin1Char('/')))
            QCoreApplication::postEvent(application, new QFileOpenEvent(item));
        else
            QCoreApplication::postEvent(application, new QFileOpenEvent(QUrl(item)));
        return;
    }
    const QString text = QString::fromUtf8(message);
    NPL_INF("Received data: %s", text.toUtf8().constData());
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    // Only the number 1 opens the window; "2" or "abc" is logged and has no further effect.
    if (ok && value == 1) {
        NVQT_LOG("Open window because of second instance");
        emit openWindow();
    }
}
