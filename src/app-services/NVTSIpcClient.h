// The second launch's end of the single-instance hand-over: one frame (a big-endian 32-bit
// length, then the UTF-8 text) sent to the running instance on 127.0.0.1, port 28198. The
// client never reads what arrives on its socket.
//
// Threads: only the thread that launched the program (blocking calls, no event loop needed).
#pragma once

#include <QByteArray>
#include <QObject>

#include <string>

class QTcpSocket;

class NVTSIpcClient : public QObject {
    Q_OBJECT
public:
    // The process-wide client, created on the first call and never destroyed.
    static NVTSIpcClient* GetInstance();

    void CreateSocket();
    // Drops an earlier connection, connects and waits for it (at most 30 s; a refusal fails
    // at once).
    bool ConnectSocket();
    // Sends the text up to its first NUL as one frame, connecting first when needed; true when
    // the bytes were written within 30 s.
    bool WriteToSocket(const std::string& text);
    bool IsSocketConnected() const;
    static QByteArray IntToArray(int value);

signals:
    void close();

private:
    NVTSIpcClient();

    QTcpSocket* mSocket = nullptr;
};
