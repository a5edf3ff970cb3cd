/*
 * Sends a short text or an item to open to the running instance, blocking at each step.
 * WriteToSocket and WriteOpenItem only build a payload; WriteFrame connects when needed, writes a
 * length header and the payload, then waits until Qt has passed the bytes on. ConnectSocket checks
 * the peer's user before a byte is sent. The socket is made in the constructor, and its handlers
 * abort it on an error or a disconnect, which WriteFrame relies on to tell success from failure.
 */
#include "app-services/NVTSIpcClient.h"

#include "app-services/NVTSIpcServer.h"
#include "portable-core/log/DebugPrint.h"
#include "qt-core/Components/NVQTLog.h"
#include "qt-core/Components/NVQTSafeConnect.h"
#include "store/NVBZLogRedaction.h"

#include <QDataStream>
#include <QLocalSocket>

#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

NPL_DBG_MODULE("NVTSIpcClient");

namespace {

constexpr int kWaitMilliseconds = 30000;

// The listener runs as this user (the folder is the user's own; this also rules out a socket
// put there by someone else).
bool PeerIsThisUser(const QLocalSocket& socket)
{
    struct ucred credentials = {};
    socklen_t length = sizeof credentials;
    return getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 &&
           credentials.uid == getuid();
}

}  // namespace

NVTSIpcClient* NVTSIpcClient::GetInstance()
{
    static NVTSIpcClient* instance = nullptr;
    if (instance == nullptr)
        instance = new NVTSIpcClient();
    return instance;
}

NVTSIpcClient::NVTSIpcClient() : QObject(nullptr) { CreateSocket(); }

void NVTSIpcClient::CreateSocket()
{
    // A second call keeps the existing socket, so its handlers are never connected twice.
    if (mSocket != nullptr)
        return;
    mSocket = new QLocalSocket(this);
    QLocalSocket* socket = mSocket;
    NVQTSafeConnect::SafeConnect(socket, &QLocalSocket::connected, this, [] { NVQT_LOG("Connected to Server!"); });
    NVQTSafeConnect::SafeConnect(socket, &QLocalSocket::disconnected, this, [socket] {
        NVQT_LOG("Got disconnected from Server");
        socket->abort();
    });
    NVQTSafeConnect::SafeConnect(socket, &QLocalSocket::errorOccurred, this, [socket](QLocalSocket::LocalSocketError) {
        NVQT_LOG("Server returned error %s", socket->errorString().toUtf8().constData());
        socket->abort();
    });
    NVQTSafeConnect::SafeConnect(socket, &QLocalSocket::readyRead, this, [] {});
}

bool NVTSIpcClient::ConnectSocket()
{
    if (mSocket == nullptr)
        return false;
    mSocket->abort();
    mSocket->connectToServer(NVTSIpcServer::SocketPath(), QIODevice::ReadWrite);
    if (!mSocket->waitForConnected(kWaitMilliseconds))
        return false;
    if (!PeerIsThisUser(*mSocket)) {
        NPL_WRN("The hand-over socket belongs to another user: not used");
        mSocket->abort();
        return false;
    }
    return true;
}

bool NVTSIpcClient::WriteToSocket(const std::string& text)
{
    return WriteFrame(QByteArray(text.c_str(), qsizetype(std::strlen(text.c_str()))), text.c_str());
}

bool NVTSIpcClient::WriteOpenItem(const std::string& item)
{
    // The type byte counts towards the frame limit of 1024, so an item of 1023 bytes still passes
    // and one of 1024 is refused. An item with a NUL inside is refused as a whole, not cut as in
    // WriteToSocket.
    if (item.empty() || item.find('\0') != std::string::npos ||
        qint64(item.size()) + 1 > NVTSIpcServer::kMaxFrameLength) {
        NPL_INF("Not handed over (empty or too long): %s", item.c_str());
        return false;
    }
    QByteArray payload(1, NVTSIpcServer::kOpenItemType);
    payload.append(item.data(), qsizetype(item.size()));
    return WriteFrame(payload, "open " + NVBZLogRedaction::redactLink(QString::fromStdString(item)).toStdString());
}

bool NVTSIpcClient::WriteFrame(const QByteArray& payload, const std::string& shown)
{
    if (!IsSocketConnected() && !ConnectSocket()) {
        NPL_INF("Couldn't connect socket. Didn't write data: %s", shown.c_str());
        return false;
    }
    mSocket->write(IntToArray(int(payload.size())));
    mSocket->write(payload);
    NPL_INF("Wrote data: %s", shown.c_str());
    // A local socket buffers in Qt until it is flushed; waitForBytesWritten answers false when
    // nothing is pending any more.
    while (mSocket->bytesToWrite() > 0)
        if (!mSocket->waitForBytesWritten(kWaitMilliseconds))
            return false;
    // An error or disconnect during the wait aborts the socket, which empties the write buffer and
    // so can end the loop as a finished write does; the state tells the two apart.
    return mSocket->state() == QLocalSocket::ConnectedState;
}

bool NVTSIpcClient::IsSocketConnected() const
{
    return mSocket != nullptr && mSocket->isValid() && mSocket->state() == QLocalSocket::ConnectedState;
}

QByteArray NVTSIpcClient::IntToArray(int value)
{
    QByteArray header;
    QDataStream stream(&header, QIODevice::WriteOnly);
    // QDataStream writes big-endian by default, as ArrayToInt on the other end expects: a payload
    // of 5 bytes gets the header 00 00 00 05.
    stream << qint32(value);
    return header;
}
