/*
 * Turns reads without a position into positioned ones by counting the frames delivered. From
 * position 0, a sequential read that yields 512 frames moves the next one to 512; a request at
 * 4096 restarts the count there.
 */
#include "sockets/utility/CSoundReRandomizerPullSocket.h"

#include "sockets/core/RequiredPeer.h"
#include "sockets/core/SocketResults.h"

CSoundReRandomizerPullSocket::CSoundReRandomizerPullSocket(const CCountedPtr<CSoundPullSocket>& target, Int64 position)
    : CSoundForwardPullSocket(*RequiredPeer(target), target), m_position(position)
{
}

Int64 CSoundReRandomizerPullSocket::DoRead(const CSocketReadRequest& r)
{
    if (r.position >= 0)
        m_position = r.position;
    const CSocketReadRequest child(r, r.buffer, r.requested, r.sidebandList, false);
    child.position = m_position;
    CSoundForwardPullSocket::DoRead(child);
    // An empty or failed read leaves the position alone, so the next sequential read asks for the
    // same place.
    if (child.done > 0)
        m_position += child.done;
    r.SetResult(child, child.done >= 0 ? child.done : 0, false);
    return r.Emit();
}
