/*
 * Copies each incoming mono sample into every channel of the destination's frames. DoWrite fills
 * m_work through CSoundReplicatorSocket::ReplicateBuffer, writes it on and advances by the frames
 * accepted. m_position carries the stream position from one call to the next.
 */
#include "sockets/mixdown/CSoundPushReplicatorSocket.h"

#include "sockets/core/SocketResults.h"
#include "sockets/mixdown/CSoundReplicatorSocket.h"

#include <algorithm>

namespace {

// Evaluated before the members are initialised, so m_work can rely on a non-null destination, a
// positive frame size and n of at least 1.
CSoundTraits MonoTraits(const CCountedPtr<CSoundPushSocket>& destination, Int64 n)
{
    if (!destination)
        NPLThrow(kNPLResultInvalidPointer);
    if (n < 1 || destination->GetFrameSize() < 1)
        NPLThrow(kSocketParameterError);
    return CSoundTraits(destination->GetSampleType(), 1, destination->GetSampleRate());
}

}  // namespace

CSoundPushReplicatorSocket::CSoundPushReplicatorSocket(const CCountedPtr<CSoundPushSocket>& destination, Int64 n)
    : CSoundPushSocket(MonoTraits(destination, n)), m_destination(destination),
      m_work(CDataTraits::Raw(destination->GetFrameSize()), n, false)
{
}

CSoundPushReplicatorSocket::~CSoundPushReplicatorSocket() = default;

Int64 CSoundPushReplicatorSocket::DoWrite(const CSocketWriteRequest& request)
{
    // Without a position the write continues after the last accepted frame.
    if (request.position != kInt64Unknown)
        m_position = request.position;
    const auto* in = static_cast<const uint8_t*>(request.buffer.GetRawAddress());
    const int sampleSize = GetSampleType().GetSize();
    Int64 accepted = 0;
    while (accepted < request.requested) {
        const Int64 n = std::min(request.requested - accepted, m_work.GetCount());
        // Input and m_work are separate buffers, so the forward copy is enough.
        CSoundReplicatorSocket::ReplicateBuffer(m_work.GetAddress(), in, sampleSize, m_destination->GetChannels(),
                                                static_cast<int>(n), false);
        const Int64 at = m_position == kInt64Default ? request.position : m_position;
        CSidebandList bands;
        if (request.sidebandList != nullptr)
            bands = request.sidebandList->CopySegment(at, at + n);
        // Throw bits are cleared so that the inner result reaches SetResult and the outer Emit
        // reports it.
        const CSocketWriteRequest inner(m_work.GetPointer(), n, &bands, request.flags & ~CSocketRequest::kThrowBits, at,
                                        request.deadline, request.controlAgent);
        const Int64 w = std::clamp<Int64>(m_destination->Write(inner), 0, n);
        if (m_position != kInt64Unknown && m_position != kInt64Default)
            m_position += w;
        // A mono frame is one sample, so the input moves by sampleSize per accepted frame,
        // whatever the destination's channel count. After a short write the rest of m_work is
        // discarded.
        accepted += w;
        in += w * sampleSize;
        if (request.SetResult(inner, accepted, false) != 0 || w < n)
            break;
    }
    if (request.result == kSocketResultPending)
        request.result = 0;
    request.done = accepted;
    return request.Emit();
}

int32_t CSoundPushReplicatorSocket::DoFlush(bool block)
{
    // Writes leave nothing waiting in m_work, so the flush is only passed on.
    m_destination->Flush(block);
    return 0;
}
