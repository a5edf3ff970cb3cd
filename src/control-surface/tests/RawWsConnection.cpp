/*
 * Speaks the websocket protocol by hand over blocking loopback sockets, and finds or occupies
 * listening ports. A connection starts with a handshake that drops the previous socket, connects
 * and writes the request; the answer is read up to its blank line. Bytes that arrived behind that
 * line are kept and handed out before the socket is read again, so frame parsing starts at the
 * right byte. Frames are then read as header, optional extended length and payload. The port
 * helpers test a port in one shared way, by binding and listening on it.
 */
#include "control-surface/tests/RawWsConnection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <random>

namespace {

// Port and address go into the structure in network byte order. The cast keeps the low 16 bits, so
// callers must pass a port from 0 to 65535.
sockaddr_in loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// One send may take just part of the bytes, so the loop goes on from where it stopped.
// MSG_NOSIGNAL turns a write to a closed connection into an error return; without it, SIGPIPE
// would end the test program.
bool sendAll(int fd, const std::string& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

// Binds and listens without address reuse; -1 when the port is taken.
int listenOn(int port)
{
    // SOCK_CLOEXEC keeps the descriptor out of programs started later, which would otherwise hold
    // the port open after it is closed here.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const sockaddr_in address = loopback(port);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The handshake grants this time to each wait for more bytes; ReadExactly grants it to the whole
// read.
constexpr auto kReadTimeout = std::chrono::seconds(5);

} // namespace

RawWsConnection::~RawWsConnection()
{
    Close();
}

// The descriptor is reset, so a second call does nothing, and the buffer is emptied, so leftovers
// of one connection are not read as frames of the next.
void RawWsConnection::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_buffered.clear();
}

bool RawWsConnection::SendHandshake(int port, const std::string& host, const std::optional<std::string>& origin)
{
    Close();
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = loopback(port);
    if (m_fd < 0 || ::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return false;
    // The same key is sent each time; Handshake looks at the status of the answer and does not
    // check the accept value.
    std::string request = "GET / HTTP/1.1\r\nHost: " + host +
                          "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                          "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n";
    if (origin)
        request += "Origin: " + *origin + "\r\n";
    request += "\r\n";
    return sendAll(m_fd, request);
}

bool RawWsConnection::SendHandshakeAndClose(int port, const std::string& host)
{
    const bool sent = SendHandshake(port, host, std::nullopt);
    Close();
    return sent;
}

// A result of 0 covers a failed connect, a failed send, silence and an early close alike.
int RawWsConnection::Handshake(int port, const std::string& host, const std::optional<std::string>& origin)
{
    if (!SendHandshake(port, host, origin))
        return 0;

    std::string answer;
    char chunk[1024];
    size_t end = std::string::npos;
    // The blank line may be split between two reads, so the search runs over everything received
    // so far and not over the last chunk.
    while ((end = answer.find("\r\n\r\n")) == std::string::npos) {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(std::chrono::milliseconds(kReadTimeout).count())) <= 0)
            return 0;
        const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            return 0;
        answer.append(chunk, static_cast<size_t>(n));
    }
    // A server may send frames directly behind its answer. If 160 bytes arrive and the blank line
    // is found at 146, the ten bytes from 150 on belong to the first frame.
    m_buffered = answer.substr(end + 4);
    // "HTTP/1.1 101 Switching Protocols"
    const size_t space = answer.find(' ');
    return space == std::string::npos ? 0 : std::atoi(answer.c_str() + space + 1);
}

bool RawWsConnection::SendFrameHeader(uint64_t payloadLength, const std::string& firstBytes)
{
    std::string frame;
    frame.push_back(static_cast<char>(0x81));  // FIN, text
    // The length takes the shortest of three forms, high byte first. 125 fits the second byte
    // itself; 300 becomes 0xfe, 0x01, 0x2c; 65536 needs the eight-byte form. The top bit of the
    // second byte marks the frame as masked.
    if (payloadLength < 126) {
        frame.push_back(static_cast<char>(0x80 | payloadLength));
    } else if (payloadLength <= 0xffff) {
        frame.push_back(static_cast<char>(0x80 | 126));
        frame.push_back(static_cast<char>(payloadLength >> 8));
        frame.push_back(static_cast<char>(payloadLength));
    } else {
        frame.push_back(static_cast<char>(0x80 | 127));
        for (int shift = 56; shift >= 0; shift -= 8)
            frame.push_back(static_cast<char>(payloadLength >> shift));
    }
    // Frames from a client must be masked. The declared length is not compared with firstBytes,
    // which lets a test announce more than it sends.
    const char mask[4] = {0x11, 0x22, 0x33, 0x44};
    frame.append(mask, 4);
    for (size_t i = 0; i < firstBytes.size(); ++i)
        frame.push_back(static_cast<char>(firstBytes[i] ^ mask[i % 4]));
    return m_fd >= 0 && sendAll(m_fd, frame);
}

bool RawWsConnection::ReadExactly(char* out, size_t count)
{
    // One deadline covers the whole read, so a server sending a byte now and then cannot stretch
    // it. After a failure the bytes already taken are gone, and the stream can no longer be read
    // at a frame boundary.
    const auto deadline = std::chrono::steady_clock::now() + kReadTimeout;
    size_t have = 0;
    while (have < count && !m_buffered.empty()) {
        out[have++] = m_buffered.front();
        m_buffered.erase(0, 1);
    }
    while (have < count) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{m_fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            return false;
        const ssize_t n = ::recv(m_fd, out + have, count - have, 0);
        if (n <= 0)
            return false;
        have += static_cast<size_t>(n);
    }
    return true;
}

std::optional<RawWsConnection::Frame> RawWsConnection::ReadFrame()
{
    if (m_fd < 0)
        return std::nullopt;
    unsigned char header[2];
    if (!ReadExactly(reinterpret_cast<char*>(header), 2))
        return std::nullopt;
    // Server frames carry no mask, so the low seven bits are the length and no mask key is read.
    // 126 and 127 announce two or eight further length bytes.
    uint64_t length = header[1] & 0x7f;
    if (length == 126 || length == 127) {
        unsigned char extended[8];
        const size_t size = length == 126 ? 2 : 8;
        if (!ReadExactly(reinterpret_cast<char*>(extended), size))
            return std::nullopt;
        length = 0;
        // The most significant byte comes first: 0x01, 0x2c gives 1, then 1 * 256 + 44 = 300.
        for (size_t i = 0; i < size; ++i)
            length = length << 8 | extended[i];
    }
    // Lengths above 1 MiB are refused before memory is reserved. The payload stays unread, so the
    // connection is of no use for further frames.
    if (length > (1u << 20))
        return std::nullopt;
    Frame frame;
    // The FIN bit is dropped: the parts of a fragmented message come back as separate frames, the
    // later ones with opcode 0.
    frame.opcode = header[0] & 0x0f;
    frame.payload.resize(length);
    if (length > 0 && !ReadExactly(frame.payload.data(), length))
        return std::nullopt;
    return frame;
}

PortBlocker::~PortBlocker()
{
    for (const auto& [port, fd] : m_sockets)
        ::close(fd);
}

bool PortBlocker::Block(int port)
{
    const int fd = listenOn(port);
    if (fd < 0)
        return false;
    m_sockets.emplace_back(port, fd);
    return true;
}

void PortBlocker::Release(int port)
{
    // A port that is not held is ignored. The return after erase matters, because erase makes the
    // iterator invalid.
    for (auto it = m_sockets.begin(); it != m_sockets.end(); ++it) {
        if (it->first == port) {
            ::close(it->second);
            m_sockets.erase(it);
            return;
        }
    }
}

int FindFreePortBlock(int count)
{
    // Below the kernel's ephemeral range: every outgoing connection on the machine (and every
    // bind to port 0) takes its port from that range, so a block found there can be taken by a
    // parallel test between the search and the server's bind. Below it, only programs naming a
    // port explicitly compete, and a random start keeps parallel copies of this test apart.
    int ephemeralLow = 32768;
    if (FILE* range = std::fopen("/proc/sys/net/ipv4/ip_local_port_range", "r")) {
        int low = 0;
        int high = 0;
        if (std::fscanf(range, "%d %d", &low, &high) == 2 && low > 0)
            ephemeralLow = low;
        std::fclose(range);
    }
    constexpr int kLowest = 10000;
    // The bounds keep the whole block below the range. With a low end of 32768 and a count of 10,
    // the last possible start is 32758 and the block ends at 32767.
    if (ephemeralLow - count <= kLowest)
        return 0;
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> start(kLowest, ephemeralLow - count);
    for (int attempt = 0; attempt < 200; ++attempt) {
        const int base = start(random);
        bool free = true;
        // The sockets are closed again at once, so the answer holds for the moment of the search
        // and does not reserve the ports.
        for (int port = base; port < base + count && free; ++port) {
            const int fd = listenOn(port);
            free = fd >= 0;
            if (fd >= 0)
                ::close(fd);
        }
        if (free)
            return base;
    }
    return 0;
}
