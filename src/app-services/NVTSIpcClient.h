// The second launch's end of the single-instance hand-over: frames (a big-endian 32-bit length,
// then the UTF-8 text) sent to the running instance over the local socket in the user's runtime
// folder (NVTSIpcServer::SocketPath); a listener of another user is not written to. The client
// never reads what arrives on its socket.
//
// Threads: only the thread that launched the program (blocking calls, no event loop needed).
#pragma once

#include <QByteArray>
#include <QObject>

#include <string>

class QLocalSocket;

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
    // Sends a link or file path to open as one frame of NVTSIpcServer::kOpenItemType; false
    // when it is empty, too long for a frame or not written.
    bool WriteOpenItem(const std::string& item);
    bool IsSocketConnected() const;
    static QByteArray IntToArray(int value);

signals:
    void close();

private:
    NVTSIpcClient();
    bool WriteFrame(const QByteArray& payload, const std::string& shown);

    QLocalSocket* mSocket = nullptr;
};
