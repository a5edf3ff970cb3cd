#include "app-services/NVTSIpcClient.h"

#include "app-services/NVTSIpcServer.h"
#include "portable-core/log/DebugPrint.h"
#include "qt-core/Components/NVQTLog.h"
#include "qt-core/Components/NVQTSafeConnect.h"

#include <QDataStream>
#include <QHostAddress>
#include <QTcpSocket>

#include <cstring>

NPL_DBG_MODULE("NVTSIpcClient");

namespace {

constexpr int kWaitMilliseconds = 30000;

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
    if (mSocket != nullptr)
        return;
    mSocket = new QTcpSocket(this);
    QTcpSocket* socket = mSocket;
    NVQTSafeConnect::SafeConnect(socket, &QTcpSocket::connected, this, [] { NVQT_LOG("Connected to Server!"); });
    NVQTSafeConnect::SafeConnect(socket, &QTcpSocket::disconnected, this, [socket] {
        NVQT_LOG("Got disconnected from Server");
        socket->abort();
    });
    NVQTSafeConnect::SafeConnect(socket, &QTcpSocket::errorOccurred, this, [socket](QAbstractSocket::SocketError) {
        NVQT_LOG("Server returned error %s", socket->errorString().toUtf8().constData());
        socket->abort();
    });
    NVQTSafeConnect::SafeConnect(socket, &QTcpSocket::readyRead, this, [] {});
}

bool NVTSIpcClient::ConnectSocket()
{
    if (mSocket == nullptr)
        return false;
    mSocket->abort();
    mSocket->connectToHost(QHostAddress(QHostAddress::LocalHost), NVTSIpcServer::kPort, QIODevice::ReadWrite);
    return mSocket->waitForConnected(kWaitMilliseconds);
}

bool NVTSIpcClient::WriteToSocket(const std::string& text)
{
    if (!IsSocketConnected() && !ConnectSocket()) {
        NPL_INF("Couldn't connect socket. Didn't write data: %s", text.c_str());
        return false;
    }
    const QByteArray payload(text.c_str(), qsizetype(std::strlen(text.c_str())));
    mSocket->write(IntToArray(int(payload.size())));
    mSocket->write(payload);
    NPL_INF("Wrote data: %s", text.c_str());
    return mSocket->waitForBytesWritten(kWaitMilliseconds);
}

bool NVTSIpcClient::IsSocketConnected() const
{
    return mSocket != nullptr && mSocket->isValid() && mSocket->state() == QAbstractSocket::ConnectedState;
}

QByteArray NVTSIpcClient::IntToArray(int value)
{
    QByteArray header;
    QDataStream stream(&header, QIODevice::WriteOnly);
    stream << qint32(value);
    return header;
}
