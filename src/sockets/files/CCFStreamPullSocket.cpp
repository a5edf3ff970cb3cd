/*
 * Moves raw frames between request buffers and CoreFoundation streams, for the read socket and the
 * write socket alike. Each socket counts the frames it has passed in m_position and turns down a
 * request that names another position, since it never seeks the stream. Both loop because one
 * stream call may move fewer bytes than asked; they count in bytes and report in frames.
 */
#include "sockets/files/CCFStreamPullSocket.h"

#include "sockets/core/SocketResults.h"
#include "sockets/files/CCFStreamPushSocket.h"
#include "sockets/time/LXClock.h"

#include "core-foundation/CFStream.h"

CCFStreamPullSocket::~CCFStreamPullSocket()
{
    if (m_closeOnDestroy && m_stream != nullptr)
        CFReadStreamClose(m_stream);
}

Int64 CCFStreamPullSocket::DoRead(const CSocketReadRequest& r)
{
    // kInt64Unknown means "wherever the stream stands", so only an explicit, different position is
    // refused, before the stream is touched.
    if (r.position != kInt64Unknown && r.position != m_position) {
        r.SetResult(kSocketParameterError, 0, false);
        return r.Emit();
    }
    const Int64 size = GetFrameSize();
    Int64 got = 0;
    if (r.requested >= 1 && size > 0) {
        const Int64 wanted = r.requested * size;
        auto* out = static_cast<UInt8*>(r.buffer.address);
        while (got < wanted) {
            const CFIndex n = CFReadStreamRead(m_stream, out + got, static_cast<CFIndex>(wanted - got));
            // 0 marks the end of the stream and a negative count an error; either way the frames
            // got so far are still reported.
            if (n < 1)
                break;
            got += n;
        }
    }
    const Int64 frames = size > 0 ? got / size : 0;
    m_position += frames;
    r.SetResult(0, frames, false);
    return r.Emit();
}

CCFStreamPushSocket::~CCFStreamPushSocket()
{
    if (m_closeOnDestroy && m_stream != nullptr)
        CFWriteStreamClose(m_stream);
}

Int64 CCFStreamPushSocket::DoWrite(const CSocketWriteRequest& w)
{
    if (w.position != kInt64Unknown && w.position != m_position) {
        w.SetResult(kSocketParameterError, 0, false);
        return w.Emit();
    }
    const Int64 size = GetFrameSize();
    Int64 left = w.requested > 0 ? size * w.requested : 0;
    const auto* data = static_cast<const UInt8*>(w.buffer.address);
    // A stream that keeps taking nothing is given until the deadline (a second without one).
    const LXTimeStamp deadline = w.deadline.nanoseconds == LXTimeStamp::Forever().nanoseconds
                                     ? LXTimeStamp{LXClock::NowNanoseconds() + 1000000000}
                                     : w.deadline;
    bool stalled = false;
    while (left > 0) {
        const CFIndex n = CFWriteStreamWrite(m_stream, data, static_cast<CFIndex>(left));
        if (n < 0)
            break;
        // The deadline is looked at only when the stream takes nothing, so a stream that keeps
        // taking bytes may run past it. A false return from the sleep ends the wait as the
        // deadline does.
        if (n == 0) {
            if (LXClock::NowNanoseconds() >= deadline.nanoseconds ||
                !LXClock::InterruptibleSleep(deadline, w.controlAgent, LXDuration{10000000})) {
                stalled = true;
                break;
            }
            continue;
        }
        data += n;
        left -= n;
    }
    const Int64 frames = size > 0 ? w.requested - left / size : 0;
    m_position += frames;
    w.SetResult(stalled ? kSocketIOError : 0, frames, false);
    return w.Emit();
}
