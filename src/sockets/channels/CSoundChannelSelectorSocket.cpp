#include "sockets/channels/CSoundChannelSelectorSocket.h"

#include "sockets/core/SocketResults.h"

#include <algorithm>

namespace {

// The selector's traits, after the checks that must come before anything is copied.
CSoundTraits CheckedTraits(const CCountedPtr<CSoundPullSocket>& source, int count, const int* indices)
{
    if (!source || (count > 0 && indices == nullptr))
        NPLThrow(kNPLResultInvalidPointer);
    const int channels = source->GetChannels();
    if (count < 1 || count > kMaxSoundChannels || channels > kMaxSoundChannels)
        NPLThrow(kSocketParameterError);
    for (int i = 0; i < count; ++i)
        if (indices[i] < 0 || indices[i] >= channels)
            NPLThrow(kSocketParameterError);
    return CSoundTraits(source->GetSampleType(), count, source->GetSampleRate());
}

CDataTraits SampleTraits(const CCountedPtr<CSoundPullSocket>& source)
{
    return CDataTraits::Raw(source->GetSampleType().GetSize());
}

}  // namespace

CSoundChannelSelectorSocket::CSoundChannelSelectorSocket(const CCountedPtr<CSoundPullSocket>& source, int count,
                                                         const int* indices, Int64 n)
    : CSoundPullSocket(CheckedTraits(source, count, indices)),
      m_deinterleaver(new CSoundChannelDeinterleaver(source, n)),
      m_interleaver(count != 1 ? new CSoundChannelInterleaver(*static_cast<CSoundTraits*>(this)) : nullptr),
      m_chunk(std::max<Int64>(n, 1)), m_planes(SampleTraits(source), count != 1 ? count * std::max<Int64>(n, 1) : 0, false)
{
    std::copy(indices, indices + count, m_selection);
}

CSoundChannelSelectorSocket::~CSoundChannelSelectorSocket() = default;

void CSoundChannelSelectorSocket::ChangeChannel(int sourceChannel, int outputIndex)
{
    if (outputIndex < 0 || outputIndex >= GetChannels() || sourceChannel < 0)
        NPLThrow(kSocketParameterError);
    if (sourceChannel >= m_deinterleaver->GetSource()->GetChannels())
        NPLThrow(kSocketParameterError);
    m_selection[outputIndex] = sourceChannel;
}

bool CSoundChannelSelectorSocket::ChangeSoundSource(const CCountedPtr<CSoundPullSocket>& source)
{
    if (!source || source->GetSampleRate() != GetSampleRate() || !(source->GetSampleType() == GetSampleType()))
        return false;
    const int channels = source->GetChannels();
    if (channels > kMaxSoundChannels)
        return false;
    for (int i = 0; i < GetChannels(); ++i)
        if (m_selection[i] >= channels)
            return false;
    m_deinterleaver = new CSoundChannelDeinterleaver(source, m_chunk);
    return true;
}

Int64 CSoundChannelSelectorSocket::DoGetFrameCount() const
{
    return m_deinterleaver->GetSource()->GetFrameCount();
}

Int64 CSoundChannelSelectorSocket::DoRead(const CSocketReadRequest& r)
{
    void* destinations[kMaxSoundChannels] = {};
    const int count = GetChannels();
    if (count == 1) {
        destinations[m_selection[0]] = r.buffer.GetRawAddress();
        const CSocketReadRequest inner(r, r.buffer, r.requested, r.sidebandList, false);
        m_deinterleaver->DeinterleavedRead(inner, destinations);
        r.SetResult(inner, -1, false);
        return r.Emit();
    }

    const int32_t sampleBytes = GetSampleType().GetSize();
    auto* planeBase = static_cast<uint8_t*>(m_planes.GetAddress());
    void* planes[kMaxSoundChannels];
    Int64 done = 0;
    while (done < r.requested) {
        const Int64 k = std::min(r.requested - done, m_chunk);
        std::fill(destinations, destinations + kMaxSoundChannels, nullptr);
        int used = 0;
        for (int i = 0; i < count; ++i) {
            const int channel = m_selection[i];
            int earlier = 0;
            while (earlier < i && m_selection[earlier] != channel)
                ++earlier;
            if (earlier < i) {
                planes[i] = planes[earlier];
                continue;
            }
            planes[i] = planeBase + used++ * k * sampleBytes;
            destinations[channel] = planes[i];
        }
        CSidebandList bands;
        const CSocketReadRequest inner(r, CFramePointer(), k, &bands, false);
        if (inner.position != kInt64Unknown && inner.position != kInt64Default)
            inner.position += done;
        m_deinterleaver->DeinterleavedRead(inner, destinations);
        const Int64 got = std::clamp<Int64>(inner.done, 0, k);
        if (got > 0) {
            m_interleaver->Interleave(r.buffer.Advanced(done), planes, got);
            if (r.sidebandList != nullptr)
                *r.sidebandList << bands;
            done += got;
        }
        r.SetResult(inner, done, false);
        if (r.result != 0 || got < k)
            break;
    }
    if (r.result == kSocketResultPending)
        r.result = 0;
    r.done = done;
    return r.Emit();
}
