// Plain-socket helpers for tests that need what a websocket client library will not send:
// any Host header, frames that lie about their length, ports held busy.
//
// Threads: one test thread per object. Every read is bounded by a time-out.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class RawWsConnection {
public:
    RawWsConnection() = default;
    ~RawWsConnection();
    RawWsConnection(const RawWsConnection&) = delete;
    RawWsConnection& operator=(const RawWsConnection&) = delete;

    // Connects to 127.0.0.1:port and sends a websocket handshake with this Host header and,
    // when given, this Origin. Returns the HTTP status of the answer (0 when none came).
    int Handshake(int port, const std::string& host, const std::optional<std::string>& origin);
    // Connects, sends the handshake (without Origin) and closes at once, reading nothing.
    bool SendHandshakeAndClose(int port, const std::string& host);

    // Sends the header of a masked text frame declaring payloadLength bytes, then only the
    // first bytes of the payload.
    bool SendFrameHeader(uint64_t payloadLength, const std::string& firstBytes);

    struct Frame {
        int opcode = -1;
        std::string payload;
    };
    // The next frame from the server, or nothing when the socket closes or stays silent (5 s).
    std::optional<Frame> ReadFrame();

    void Close();

private:
    bool SendHandshake(int port, const std::string& host, const std::optional<std::string>& origin);
    bool ReadExactly(char* out, size_t count);

    int m_fd = -1;
    std::string m_buffered;  // bytes read past the handshake answer
};

// Listening sockets on 127.0.0.1 (no address reuse) that keep ports busy while they live.
class PortBlocker {
public:
    PortBlocker() = default;
    ~PortBlocker();
    PortBlocker(const PortBlocker&) = delete;
    PortBlocker& operator=(const PortBlocker&) = delete;

    bool Block(int port);
    void Release(int port);

private:
    std::vector<std::pair<int, int>> m_sockets;  // port, descriptor
};

// The first of count consecutive ports on 127.0.0.1, below the ephemeral range, that are free
// right now (0 if none found).
int FindFreePortBlock(int count);
