/*
 * Keeps a running position for requests that bring none and moves it by the frames really
 * transferred, in the same way for reading and writing.
 */
#include "sockets/adapters/CDataReRandomizerPullSocket.h"

#include "sockets/core/Int64.h"
#include "sockets/core/SocketResults.h"

Int64 CDataReRandomizerPullSocket::DoRead(const CSocketReadRequest& r)
{
    if (IsKnownPosition(r.position))
        m_position = r.position;
    // The explicit position goes into a child request, so the caller's request keeps the position
    // it came with.
    const CSocketReadRequest child(r, r.buffer, r.requested, r.sidebandList, false);
    child.position = m_position;
    CDataForwardPullSocket::DoRead(child);
    // A negative count must not move the position back, and it is reported below as 0.
    if (child.done > 0)
        m_position += child.done;
    r.SetResult(child, child.done >= 0 ? child.done : 0, false);
    return r.Emit();
}

Int64 CDataReRandomizerPushSocket::DoWrite(const CSocketWriteRequest& w)
{
    if (IsKnownPosition(w.position))
        m_position = w.position;
    const CSocketWriteRequest child(w, w.buffer, w.requested, w.sidebandList, false);
    child.position = m_position;
    CDataForwardPushSocket::DoWrite(child);
    if (child.done > 0)
        m_position += child.done;
    w.SetResult(child, child.done >= 0 ? child.done : 0, false);
    return w.Emit();
}
