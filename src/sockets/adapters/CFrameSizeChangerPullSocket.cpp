/*
 * Passes the caller's buffer to the peer under the peer's frame size, so no data is copied and
 * just the numbers change. Counts and positions are scaled on the way in; frames done are scaled
 * back on the way out, and side-band positions are scaled in the direction they travel. In the
 * code s is the frame size of this socket and t that of the peer. A request that does not scale to
 * whole frames is refused before the peer is called.
 */
#include "sockets/adapters/CFrameSizeChangerPullSocket.h"

#include "sockets/core/Int64.h"
#include "sockets/core/RequiredPeer.h"
#include "sockets/core/SocketResults.h"

namespace {

// value * from / to, false when not whole; 0 when to is 0.
bool Scale(Int64 value, Int64 from, Int64 to, Int64& out)
{
    if (to == 0) {
        out = 0;
        return true;
    }
    // Multiplying first keeps the test exact: 6 frames of 4 bytes are 24 bytes, or 3 frames of 8,
    // while 3 frames are 12 bytes and fail. On failure out is left alone.
    const Int64 product = value * from;
    if (product % to != 0)
        return false;
    out = product / to;
    return true;
}

}  // namespace

CFrameSizeChangerPullSocket::CFrameSizeChangerPullSocket(const CDataTraits& traits,
                                                         const CCountedPtr<CDataPullSocket>& source)
    : CDataPullSocket(traits), m_source(RequiredPeer(source))
{
}

int32_t CFrameSizeChangerPullSocket::ConvertToInputScale(Int64& count, Int64& position) const
{
    const Int64 s = GetFrameSize();
    const Int64 t = m_source->GetFrameSize();
    // Both values are worked out in locals, so a position that fails leaves the count unchanged
    // too.
    Int64 newCount = 0;
    Int64 newPosition = position;
    if (!Scale(count, s, t, newCount))
        return kSocketParameterError;
    if (position != kInt64Unknown && !Scale(position, s, t, newPosition))
        return kSocketParameterError;
    count = newCount;
    position = newPosition;
    return 0;
}

int32_t CFrameSizeChangerPullSocket::ConvertToOutputScale(Int64& n) const
{
    // The unknown marker is not a count, and scaling would turn it into an ordinary number.
    if (n == kInt64Unknown)
        return 0;
    Int64 out = 0;
    if (!Scale(n, m_source->GetFrameSize(), GetFrameSize(), out))
        return kSocketParameterError;
    n = out;
    return 0;
}

Int64 CFrameSizeChangerPullSocket::DoRead(const CSocketReadRequest& r)
{
    const Int64 s = GetFrameSize();
    const Int64 t = m_source->GetFrameSize();
    Int64 count = 0;
    Int64 position = r.position;
    // Markers for an unknown or default position are not scaled; they pass through as they are.
    if (!Scale(r.requested, s, t, count) || (IsKnownPosition(r.position) && !Scale(r.position, s, t, position))) {
        r.SetResult(kSocketParameterError, 0, false);
        return r.Emit();
    }
    const CSocketReadRequest child(r, CFramePointer(m_source->GetDataTraits(), r.buffer.address), count,
                                   r.sidebandList, false);
    child.position = position == kInt64Default ? r.position : position;
    m_source->Read(child);
    // The source placed its side bands in its own frames. With s = 8 and t = 4, one at source
    // frame 6 moves to frame 3 here.
    if (r.sidebandList != nullptr && s != 0)
        r.sidebandList->TranslatePositions(Int64{0}, static_cast<double>(t) / static_cast<double>(s));
    r.SetResult(child, 0, false);
    Int64 done = child.done;
    // A source may stop inside a frame of this socket. With s = 8 and t = 4, 5 source frames are
    // 20 bytes: the result becomes kSocketParameterError, and done counts the 2 whole frames.
    if (done != kInt64Unknown && s != 0) {
        if ((done * t) % s != 0)
            r.SetResult(kSocketParameterError, -1, false);
        done = done * t / s;
    }
    r.SetResult(r.result == kSocketResultPending ? 0 : r.result, done, false);
    return r.Emit();
}

Int64 CFrameSizeChangerPullSocket::DoGetFrameCount() const
{
    const Int64 count = m_source->GetFrameCount();
    if (count == kInt64Unknown)
        return kInt64Unknown;
    const Int64 s = GetFrameSize();
    // A length that is not whole in this frame size is answered with 0 and not rounded.
    if (s == 0 || (count * m_source->GetFrameSize()) % s != 0)
        return 0;
    return count * m_source->GetFrameSize() / s;
}

CFrameSizeChangerPushSocket::CFrameSizeChangerPushSocket(const CDataTraits& traits,
                                                         const CCountedPtr<CDataPushSocket>& target)
    : CDataPushSocket(traits), m_target(RequiredPeer(target))
{
}

Int64 CFrameSizeChangerPushSocket::DoWrite(const CSocketWriteRequest& w)
{
    const Int64 s = GetFrameSize();
    const Int64 t = m_target->GetFrameSize();
    Int64 count = 0;
    Int64 position = w.position;
    if (!Scale(w.requested, s, t, count) || (IsKnownPosition(w.position) && !Scale(w.position, s, t, position))) {
        w.SetResult(kSocketParameterError, 0, false);
        return w.Emit();
    }
    // The side bands are translated in a copy, so the writer's list keeps its positions.
    CSidebandList bands;
    if (w.sidebandList != nullptr)
        bands = *w.sidebandList;
    if (t != 0)
        bands.TranslatePositions(Int64{0}, static_cast<double>(s) / static_cast<double>(t));
    const CSocketWriteRequest child(w, CFramePointer(m_target->GetDataTraits(), w.buffer.address), count, &bands,
                                    false);
    child.position = position == kInt64Default ? w.position : position;
    m_target->Write(child);
    w.SetResult(child, 0, false);
    // The target counts in its own frames: with s = 8 and t = 4, 6 frames taken there are 3 frames
    // here.
    const Int64 done = s != 0 ? child.done * t / s : 0;
    w.SetResult(w.result == kSocketResultPending ? 0 : w.result, done, false);
    return w.Emit();
}

int32_t CFrameSizeChangerPushSocket::DoFlush(bool final)
{
    m_target->Flush(final);
    return 0;
}
