/*
 * Serves the front of a long read straight from the source and the rest through a window of cached
 * frames. DoRead first places the window for the request, then moves the cache to its start, waits
 * for it to fill and copies out the part asked for. The read position and the window's bounds
 * persist between calls, so a request without an explicit position continues after the last
 * delivered frame.
 */
#include "socket-templates/adapters/TInputCachingSocket.h"

#include "sockets/core/CDataForwardPullSocket.h"
#include "sockets/core/SocketResults.h"
#include "sockets/data/CFrameOps.h"
#include "sockets/sound/CSoundForwardPullSocket.h"
#include "sockets/time/LXTimeStamp.h"

#include <algorithm>

namespace {

Int64 CheckedCacheFrames(Int64 cacheFrames)
{
    // A negative window would make the direct part longer than the caller's request.
    if (cacheFrames < 0)
        NPLThrow(kSocketParameterError);
    return cacheFrames;
}

}  // namespace

template <class Base>
TInputCachingSocket<Base>::TInputCachingSocket(const TSocketTemplateTarget<Base>& target, Int64 cacheFrames)
    : Base(target), m_cacheFrames(CheckedCacheFrames(cacheFrames))
{
    m_cache = std::make_unique<CDataCachingBuffer>(Base::GetTargetSocket(), 2 * cacheFrames, 0, 0, 0, 0);
}

template <class Base>
TInputCachingSocket<Base>::~TInputCachingSocket() = default;

template <class Base>
Int64 TInputCachingSocket<Base>::DoRead(const CSocketReadRequest& request)
{
    const auto& source = Base::GetTargetSocket();
    if (!source) {
        request.SetResult(kSocketStateError, 0, false);
        return request.Emit();
    }
    if (request.position != kInt64Unknown && request.position != kInt64Default)
        m_readPosition = request.position;
    Int64 delivered = 0;
    CFramePointer out = request.buffer;
    // With a cacheFrames of 100, a read of 250 frames at 0 takes 0..150 directly and leaves
    // 150..250 for the cache.
    if (request.requested > m_cacheFrames) {
        const CSocketReadRequest direct(request, out, request.requested - m_cacheFrames, request.sidebandList, false);
        direct.position = m_readPosition;
        delivered = std::max<Int64>(0, source->Read(direct));
        m_readPosition += delivered;
        out = out.Advanced(delivered);
        request.SetResult(direct, 0, false);
    }
    const Int64 remaining = request.requested - delivered;
    // A failed direct read skips the cache, as its frames would follow a gap in the caller's
    // buffer.
    if (request.result >= 0 && remaining > 0) {
        const Int64 p = m_readPosition;
        const Int64 a = p + remaining;
        const Int64 s = m_cacheStart;
        const Int64 e = m_cacheEnd;
        const Int64 n = m_cacheFrames;
        // An empty window becomes the request itself. Otherwise, with n = 100 and a window of
        // 200..300, a read of 280..320 slides it to 220..320, and a read of 150..210 moves it back
        // to 150..250. A read that lies inside the window leaves it alone.
        if (e <= s) {
            m_cacheStart = p;
            m_cacheEnd = a;
        } else if (a > e) {
            m_cacheStart = std::max(a - n, std::min(p, s));
            m_cacheEnd = a;
        } else if (p < s) {
            m_cacheStart = p;
            m_cacheEnd = std::min(e, p + n);
        }
        if (m_cacheStart < 0 || m_cache->Seek(m_cacheStart) != m_cacheStart) {
            request.SetResult(kSocketStateError, -1, false);
        } else {
            const Int64 wanted = m_cacheEnd - m_cacheStart;
            const Int64 held = m_cache->RequestDataWithTimeout(wanted, request.deadline, request.controlAgent, true, true);
            if (held < wanted) {
                // The clock tells the two failures apart: a deadline already behind means a
                // time-out, one still ahead means the source could not supply the frames.
                request.SetResult(request.deadline.nanoseconds < LXTimeStamp::Now().nanoseconds ? kSocketTimedOut
                                                                                                 : kSocketIOError,
                                  -1, false);
                // The window shrinks to what is really held, so a later read does not count the
                // missing frames as cached.
                m_cacheEnd = m_cacheStart + std::max<Int64>(0, held);
            }
            // This is zero or negative when the shortened window ends at or before the read
            // position; nothing is copied then.
            const Int64 take = std::min(m_cacheEnd - m_readPosition, remaining);
            if (take > 0) {
                if (request.sidebandList != nullptr) {
                    CSidebandList bands;
                    m_cache->ReadSidebandData(bands, take, m_readPosition);
                    *request.sidebandList << bands;
                }
                // The cache was moved to the window's start, so frames are addressed relative to
                // it: position 280 in a window from 220 is frame 60.
                request.buffer.traits.GetFrameOps()->Copy(out, m_cache->Deref(m_readPosition - m_cacheStart), take);
                delivered += take;
                m_readPosition += take;
            }
        }
    }
    // Frames already delivered are reported even when an error was set above.
    request.SetResult(0, delivered, false);
    return request.Emit();
}

template class TInputCachingSocket<CDataForwardPullSocket>;
template class TInputCachingSocket<CSoundForwardPullSocket>;
