/*
 * Reads and writes raw frames through POSIX descriptors and describes the read, write and
 * two-sided sockets. Each request checks its descriptor afresh, since ForceClose or StealFD can
 * empty it between requests while the counted object lives on. A given position moves the
 * descriptor's own offset, which both sides of a socket share when they hold one descriptor;
 * without a position the transfer goes on from the current offset.
 */
#include "sockets/files/CDataFilePullSocket.h"

#include "sockets/core/SocketResults.h"
#include "sockets/files/CDataFileSocket.h"

#include "portable-core/relay/CRelayBuffer.h"

#include <unistd.h>

void CDataFilePullSocket::GetDescription(CRelayBuffer& buffer) const
{
    buffer.AddString("[FilePull ");
    if (m_readDescriptor)
        m_readDescriptor->GetDescription(buffer);
    buffer.AddString("]");
}

Int64 CDataFilePullSocket::DoRead(const CSocketReadRequest& request)
{
    if (!m_readDescriptor || !m_readDescriptor->IsValid()) {
        request.SetResult(kSocketParameterError, 0, false);
        return request.Emit();
    }
    const int fd = m_readDescriptor->GetFD();
    const Int64 size = GetFrameSize();
    if (request.position != kInt64Unknown)
        ::lseek(fd, static_cast<off_t>(request.position * size), SEEK_SET);
    if (request.requested > 0) {
        // A single call, which may bring fewer bytes than asked, as at the end of a file or from a
        // pipe. Only whole frames are counted: 10 bytes at 4 a frame give 2.
        const ssize_t got = ::read(fd, request.buffer.address, static_cast<size_t>(size * request.requested));
        if (got >= 0)
            request.SetResult(0, size == 0 ? 0 : got / size, false);
    }
    return request.Emit();
}

Int64 CDataFilePullSocket::DoGetFrameCount() const
{
    if (!m_readDescriptor || !m_readDescriptor->IsValid())
        return 0;
    const int fd = m_readDescriptor->GetFD();
    // Asking for the current offset doubles as the test for seeking: a pipe fails here, and its
    // length is then unknown.
    const off_t here = ::lseek(fd, 0, SEEK_CUR);
    if (here < 0)
        return kInt64Unknown;
    // The end offset is the length in bytes. The old offset has to be restored after it, because
    // the next read without a position starts there.
    const off_t end = ::lseek(fd, 0, SEEK_END);
    ::lseek(fd, here, SEEK_SET);
    const Int64 size = GetFrameSize();
    return size == 0 || end < 0 ? 0 : end / size;
}

CDataFilePushSocket::~CDataFilePushSocket()
{
    // A virtual call made from a destructor reaches this class's overrides, not those of a derived
    // class, whose part is already gone.
    Flush(true);
}

void CDataFilePushSocket::GetDescription(CRelayBuffer& buffer) const
{
    buffer.AddString("[FilePush ");
    if (m_writeDescriptor)
        m_writeDescriptor->GetDescription(buffer);
    buffer.AddString("]");
}

Int64 CDataFilePushSocket::DoWrite(const CSocketWriteRequest& request)
{
    if (!m_writeDescriptor || !m_writeDescriptor->IsValid()) {
        request.SetResult(kSocketParameterError, 0, false);
        return request.Emit();
    }
    const int fd = m_writeDescriptor->GetFD();
    const Int64 size = GetFrameSize();
    if (request.position != kInt64Unknown)
        ::lseek(fd, static_cast<off_t>(request.position * size), SEEK_SET);
    Int64 done = 0;
    if (request.requested > 0) {
        const ssize_t put = ::write(fd, request.buffer.address, static_cast<size_t>(size * request.requested));
        if (put >= 0 && size != 0)
            done = put / size;
    }
    request.SetResult(0, done, false);
    return request.Emit();
}

void CDataFileSocket::GetDescription(CRelayBuffer& buffer) const
{
    buffer.AddString("[File");
    // Compares the counted objects, not the descriptor numbers: one shared object is described
    // once, by the second branch. The last branch serves a socket with only a read side.
    if (m_readDescriptor && m_writeDescriptor && m_readDescriptor.get() != m_writeDescriptor.get()) {
        buffer.AddString("Pull:[");
        m_readDescriptor->GetDescription(buffer);
        buffer.AddString("] Push:[");
        m_writeDescriptor->GetDescription(buffer);
        buffer.AddString("]");
    } else if (m_writeDescriptor) {
        m_writeDescriptor->GetDescription(buffer);
    } else if (m_readDescriptor) {
        m_readDescriptor->GetDescription(buffer);
    }
    buffer.AddString("]");
}
