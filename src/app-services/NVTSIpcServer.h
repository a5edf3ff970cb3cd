// The running instance's end of the single-instance hand-over. A thread of its own owns the
// listening socket on 127.0.0.1, port 28198, and every connection; it splits the bytes of each
// connection into frames (a big-endian 32-bit length, then the payload) and hands each message
// to the GUI thread, where the message "1" emits openWindow. A frame length below 0 or above
// kMaxFrameLength closes the connection.
//
// Threads: the object lives on the GUI thread (constructor, Start, Stop, signals); accepting,
// reading and the per-connection tables belong to the IPC thread.
#pragma once

#include "app-services/NVTSSentryBreadcrumb.h"

#include <QByteArray>
#include <QHash>
#include <QObject>

#include <atomic>

class QTcpServer;
class QTcpSocket;
class QThread;

class NVTSIpcServer : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 kPort = 28198;
    static constexpr qint32 kMaxFrameLength = 1024;

    NVTSIpcServer();
    ~NVTSIpcServer() override;  // stops when still started

    // Starts the IPC thread and has it listen; a failed listen is logged as an error.
    void Start();
    // Closes the listening socket and every connection on the IPC thread, waits for that, then
    // ends the thread. Nothing when not started.
    void Stop();

    static int ArrayToInt(const QByteArray& header);
    // Connections accepted and not yet closed (any thread; for diagnostics).
    int GetConnectionCount() const { return mConnectionCount.load(); }

signals:
    void openWindow();
    void close();

private:
    // IPC thread. The connection is passed in: the signal's sender cannot be asked for from
    // a thread other than this object's.
    void ReadyRead(QTcpSocket* connection);
    void ClientDisconnected(QTcpSocket* connection);
    void ClientConnected();
    void CloseConnection(QTcpSocket* connection);
    // GUI thread.
    void HandleMessage(const QByteArray& message);

    NVTSSentryBreadcrumb mBreadcrumb;
    QTcpServer* mServer = nullptr;
    QThread* mThread = nullptr;
    QHash<QTcpSocket*, QByteArray> mBuffers;
    QHash<QTcpSocket*, qint32> mPendingLengths;
    std::atomic<int> mConnectionCount{0};
};
