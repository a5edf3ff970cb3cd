#include "sockets/channels/CSoundChannelInterleaverSocket.h"

#include "sockets/core/SocketResults.h"

#include <algorithm>

namespace {

CSoundTraits CheckedTraits(int count, const CCountedPtr<CSoundPullSocket>* sources)
{
    if (count < 1 || count > kMaxSoundChannels)
        NPLThrow(kSocketParameterError);
    if (sources == nullptr)
        NPLThrow(kNPLResultInvalidPointer);
    for (int i = 0; i < count; ++i)
        if (!sources[i])
            NPLThrow(kNPLResultInvalidPointer);
    const CSoundPullSocket& first = *sources[0];
    for (int i = 0; i < count; ++i)
        if (sources[i]->GetChannels() != 1 || sources[i]->GetSampleRate() != first.GetSampleRate() ||
            !(sources[i]->GetSampleType() == first.GetSampleType()))
            NPLThrow(kSocketParameterError);
    return CSoundTraits(first.GetSampleType(), count, first.GetSampleRate());
}

}  // namespace

CSoundChannelInterleaverSocket::CSoundChannelInterleaverSocket(int count, const CCountedPtr<CSoundPullSocket>* sources,
                                                               Int64 n)
    : CSoundPullSocket(CheckedTraits(count, sources)), m_sources(sources, sources + count),
      m_interleaver(new CSoundChannelInterleaver(*static_cast<CSoundTraits*>(this))), m_chunk(std::max<Int64>(n, 1)),
      m_planes(GetDataTraits(), m_chunk, false)
{
}

CSoundChannelInterleaverSocket::~CSoundChannelInterleaverSocket()
{
    while (!m_sources.empty())
        m_sources.pop_back();
}

Int64 CSoundChannelInterleaverSocket::DoGetFrameCount() const
{
    return m_sources.front()->GetFrameCount();
}

Int64 CSoundChannelInterleaverSocket::DoRead(const CSocketReadRequest& r)
{
    const int channels = GetChannels();
    const Int64 sampleBytes = GetSampleType().GetSize();
    void* planes[kMaxSoundChannels];
    for (int i = 0; i < channels; ++i)
        planes[i] = static_cast<uint8_t*>(m_planes.GetAddress()) + i * m_chunk * sampleBytes;

    Int64 done = 0;
    while (done < r.requested) {
        const Int64 asked = std::min(m_chunk, r.requested - done);
        Int64 g = asked;
        for (int j = 0; j < channels; ++j) {
            const CSoundPullSocket& source = *m_sources[static_cast<size_t>(j)];
            CSidebandList bands;
            const CSocketReadRequest inner(r, CFramePointer(source.GetDataTraits(), planes[j]), g, &bands, false);
            if (inner.position != kInt64Unknown && inner.position != kInt64Default)
                inner.position += done;
            m_sources[static_cast<size_t>(j)]->Read(inner);
            if (r.sidebandList != nullptr)
                *r.sidebandList << bands;
            r.SetResult(inner, done, false);
            g = std::min(g, std::max<Int64>(inner.done, 0));
        }
        m_interleaver->Interleave(r.buffer.Advanced(done), planes, g);
        done += g;
        if (r.result < 0 || g < asked)
            break;
    }
    if (r.result == kSocketResultPending)
        r.result = 0;
    r.done = done;
    return r.Emit();
}
