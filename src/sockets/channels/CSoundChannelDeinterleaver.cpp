#include "sockets/channels/CSoundChannelDeinterleaver.h"

#include "sockets/core/RequiredPeer.h"
#include "sockets/core/SocketResults.h"

#include "sample-loops/USoundLoops.h"

#include <algorithm>

CSoundChannelDeinterleaver::CSoundChannelDeinterleaver(const CCountedPtr<CSoundPullSocket>& source, Int64 n)
    : CDataTraits(RequiredPeer(source)->GetDataTraits()), m_source(source),
      m_buffer(source->GetDataTraits(), std::max<Int64>(n, 1), false)
{
}

Int64 CSoundChannelDeinterleaver::DeinterleavedRead(const CSocketRequest& q, void* const* destinations)
{
    const int channels = m_source->GetChannels();
    if (channels < 1 || channels > kMaxSoundChannels) {
        q.SetResult(kSocketParameterError, 0, false);
        return q.Emit();
    }
    void* targets[kMaxSoundChannels];
    std::copy(destinations, destinations + channels, targets);
    const int32_t sampleBytes = m_source->GetSampleType().GetSize();

    Int64 done = 0;
    while (done < q.requested) {
        const Int64 chunk = std::min(q.requested - done, m_buffer.GetCount());
        CSidebandList bands;
        const CSocketReadRequest inner(q, m_buffer.GetPointer(), chunk, &bands, true);
        if (inner.position != kInt64Unknown)
            inner.position += done;
        m_source->Read(inner);
        if (q.sidebandList != nullptr)
            *q.sidebandList << bands;
        const Int64 got = std::clamp<Int64>(inner.done, 0, chunk);
        if (got > 0) {
            void* read = m_buffer.GetAddress();
            USLInterleavePars pars{targets, &read, static_cast<int32_t>(got), channels, sampleBytes, 0};
            USoundLoops::FastDeinterleaveSamples(&pars);
        }
        done += got;
        q.SetResult(inner, done, false);
        if (q.result != 0 || got < chunk)
            break;
    }
    if (q.result == kSocketResultPending)
        q.result = 0;
    q.done = done;
    return q.Emit();
}

CSoundChannelInterleaver::CSoundChannelInterleaver(const CSoundTraits& traits)
    : CSoundTraits(traits), CDataTraits(CSoundPullSocket::FrameTraitsOf(traits))
{
}

void CSoundChannelInterleaver::Interleave(const CFramePointer& destination, void* const* planes, Int64 frames) const
{
    const int channels = GetChannels();
    if (frames <= 0 || destination.GetRawAddress() == nullptr || channels < 1 || channels > kMaxSoundChannels)
        return;
    // The kernel advances the plane pointers; the caller's stay as they are.
    void* reads[kMaxSoundChannels];
    std::copy(planes, planes + channels, reads);
    void* write = destination.address;
    USLInterleavePars pars{&write, reads, static_cast<int32_t>(frames), channels,
                           GetSampleType().GetSize(), 0};
    USoundLoops::FastInterleaveSamples(&pars);
}
