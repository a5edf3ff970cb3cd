/*
 * Mixes incoming multi-channel frames to mono and pushes them to the destination. DoWrite mixes
 * one pass into m_work through CSoundMixdownSocket::MixdownBuffer, writes it and advances by the
 * frames the destination took. m_position keeps the stream position between calls, for writes that
 * give none.
 */
#include "sockets/mixdown/CSoundPushMixdownSocket.h"

#include "sockets/core/SocketResults.h"
#include "sockets/mixdown/CSoundMixdownSocket.h"

#include <algorithm>

namespace {

// Runs as the base initialiser's argument, so a null destination or bad size throws before the
// members are built from them.
CSoundTraits CheckedTraits(const CCountedPtr<CSoundPushSocket>& destination, int channels, Int64 workFrames)
{
    if (!destination)
        NPLThrow(kNPLResultInvalidPointer);
    if (channels < 1 || workFrames < 1)
        NPLThrow(kSocketParameterError);
    return CSoundPushMixdownSocket::AdaptedTraits(*destination, channels);
}

}  // namespace

CSoundTraits CSoundPushMixdownSocket::AdaptedTraits(const CSoundTraits& traits, int channels)
{
    return CSoundTraits(CSampleType(traits.GetSampleType().GetId() == 2 ? 2 : 6), channels, traits.GetSampleRate());
}

CSoundPushMixdownSocket::CSoundPushMixdownSocket(const CCountedPtr<CSoundPushSocket>& destination, int channels,
                                                 Int64 workFrames)
    : CSoundPushSocket(CheckedTraits(destination, channels, workFrames)), m_destination(destination),
      m_work(CDataTraits::Raw(GetSampleType().GetSize()), workFrames, false)
{
}

CSoundPushMixdownSocket::~CSoundPushMixdownSocket() = default;

Int64 CSoundPushMixdownSocket::DoWrite(const CSocketWriteRequest& request)
{
    // An unknown position continues where the previous write stopped; the first such write starts
    // at 0.
    if (request.position != kInt64Unknown)
        m_position = request.position;
    const auto* in = static_cast<const uint8_t*>(request.buffer.GetRawAddress());
    const Int64 frameBytes = GetFrameSize();
    Int64 accepted = 0;
    while (accepted < request.requested) {
        const Int64 n = std::min(request.requested - accepted, m_work.GetCount());
        const int mixed = CSoundMixdownSocket::MixdownBuffer(m_work.GetAddress(), in, GetSampleType(), GetChannels(),
                                                             static_cast<int>(n));
        // MixdownBuffer writes all frames or none, so this means it refused its arguments, such as
        // a null input.
        if (mixed < n) {
            request.SetResult(kSocketParameterError, 0, false);
            return request.Emit();
        }
        const Int64 at = m_position == kInt64Default ? request.position : m_position;
        CSidebandList bands;
        if (request.sidebandList != nullptr)
            bands = request.sidebandList->CopySegment(at, at + n);
        // The throw bits are removed because the inner result is passed on through SetResult and
        // reported by the outer request's Emit.
        const CSocketWriteRequest inner(m_work.GetPointer(), n, &bands, request.flags & ~CSocketRequest::kThrowBits, at,
                                        request.deadline, request.controlAgent);
        const Int64 w = std::clamp<Int64>(m_destination->Write(inner), 0, n);
        if (m_position != kInt64Unknown && m_position != kInt64Default)
            m_position += w;
        // Only accepted frames count. If 300 of 480 are taken, position and done grow by 300, and
        // the other 180 mixed frames are dropped; the caller still has their input.
        accepted += w;
        in += w * frameBytes;
        if (request.SetResult(inner, accepted, false) != 0 || w < n)
            break;
    }
    if (request.result == kSocketResultPending)
        request.result = 0;
    request.done = accepted;
    return request.Emit();
}

int32_t CSoundPushMixdownSocket::DoFlush(bool block)
{
    // No frames stay in m_work between writes, so only the destination has anything to flush.
    m_destination->Flush(block);
    return 0;
}
