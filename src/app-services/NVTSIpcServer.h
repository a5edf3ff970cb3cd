// The running instance's end of the single-instance hand-over. A thread of its own owns the
// listening local socket (SocketPath: in the user's runtime folder, owner-only) and every
// connection; a connection from another user is closed at once. It splits the bytes of each
// connection into frames (a big-endian 32-bit length, then the payload) and hands each message
// to the GUI thread, where the message "1" emits openWindow and a message of kOpenItemType
// followed by a link or file path (UTF-8) is posted to the application object as a file-open
// event. A frame length below 0 or above kMaxFrameLength closes the connection.
//
// Threads: the object lives on the GUI thread (constructor, Start, Stop, signals); accepting,
// reading and the per-connection tables belong to the IPC thread.
#pragma once

#include "app-services/NVTSSentryBreadcrumb.h"

#include <QByteArray>
#include <QHash>
#include <QObject>

#include <atomic>

class QLocalServer;
class QLocalSocket;
class QThread;

class NVTSIpcServer : public QObject {
    Q_OBJECT
public:
    static constexpr qint32 kMaxFrameLength = 1024;
    // First byte of a frame that carries a link or file to open; the message "1" is unchanged.
    static constexpr char kOpenItemType = 0x02;

    // "<runtime folder>/Tessaro-single-instance": $XDG_RUNTIME_DIR, or Qt's private fallback.
    static QString SocketPath();

    NVTSIpcServer();
    ~NVTSIpcServer() override;  // stops when still started

    // Starts the IPC thread and has it listen; a socket file left by an instance that is gone is
    // replaced, a live one is not. A failed listen is logged as an error.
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

private slots:
    // IPC thread (direct connections from the listening socket and the connections). The
    // signal's sender cannot be asked for from a thread other than this object's, so each slot
    // serves every connection it concerns: those with bytes waiting, those that have ended.
    void ReadyRead();
    void ClientDisconnected();
    void ClientConnected();

private:
    // IPC thread.
    void ReadFrom(QLocalSocket* connection);
    void CloseConnection(QLocalSocket* connection);
    // GUI thread.
    void HandleMessage(const QByteArray& message);

    NVTSSentryBreadcrumb mBreadcrumb;
    QLocalServer* mServer = nullptr;
    QThread* mThread = nullptr;
    QHash<QLocalSocket*, QByteArray> mBuffers;
    QHash<QLocalSocket*, qint32> mPendingLengths;
    std::atomic<int> mConnectionCount{0};
};
