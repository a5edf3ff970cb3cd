#include "sockets/sound/CSoundPullSocket.h"

#include "sockets/channels/CSoundChannelSelectorSocket.h"
#include "sockets/core/SocketResults.h"
#include "sockets/rate/CResamplingFilterSpec.h"
#include "sockets/rate/CSampleRateConverter.h"
#include "sockets/sound/CSoundConverterInputSocket.h"

#include "portable-core/relay/CRelayBuffer.h"

CDataTraits CSoundPullSocket::FrameTraitsOf(const CSoundTraits& traits)
{
    const int32_t channels = traits.GetChannels() > 0 ? traits.GetChannels() : 0;
    return CDataTraits::Raw(traits.GetSampleType().GetSize() * channels);
}

CSoundPullSocket::CSoundPullSocket(const CSoundTraits& traits) : CDataPullSocket(FrameTraitsOf(traits)), CSoundTraits(traits)
{
}

void CSoundPullSocket::GetSocketDescription(CRelayBuffer& buffer) const
{
    const char* name = GetSampleType().GetName();
    buffer.AddString("Type:");
    buffer.AddString(name != nullptr ? name : "<null>");
    buffer.Add(64, " Channels:%d SampleRate:%d ", GetChannels(), GetSampleRate());
    CDataPullSocket::GetSocketDescription(buffer);
}

void CSoundPullSocket::GetDescription(CRelayBuffer& buffer) const
{
    DescribeWithPrefix(buffer, "[SoundPull ");
}

bool CSoundPullSocket::ChangeDataSource(const CCountedPtr<CDataPullSocket>& source)
{
    auto* sound = dynamic_cast<CSoundPullSocket*>(source.get());
    if (source && sound == nullptr)
        return false;
    return ChangeSoundSource(CCountedPtr<CSoundPullSocket>(sound));
}

CCountedPtr<CSoundPullSocket> CSoundPullSocket::MakeSizeAndRateConverter(const CSoundTraits& target,
                                                                         const CSoundFilterQuality& quality, Int64 n)
{
    if (target.GetChannels() > 0 && target.GetChannels() != GetChannels())
        NPLThrow(kSocketParameterError);
    const CSampleType wanted = target.GetSampleType().GetId() != 0 ? target.GetSampleType() : GetSampleType();
    CCountedPtr<CSoundPullSocket> chain(this);
    if (target.GetSampleRate() > 0 && target.GetSampleRate() != GetSampleRate()) {
        // The rate converter reads 16-bit and float as they are and delivers float.
        chain = CCountedPtr<CSoundPullSocket>(new CSampleRateConverter(
            chain, target.GetSampleRate(), quality, &CResamplingFilterSpec::BlackmanWindow, kInt64Unknown));
    }
    if (!(chain->GetSampleType() == wanted))
        chain = CCountedPtr<CSoundPullSocket>(new CSoundConverterInputSocket(chain, wanted, nullptr, n));
    return chain;
}

CCountedPtr<CSoundPullSocket> CSoundPullSocket::MakeTraitsConverter(const CSoundTraits& target,
                                                                    const CSoundFilterQuality& quality, Int64 n)
{
    if (target.GetChannels() > 0 && target.GetChannels() != GetChannels())
        NPLThrow(kNPLResultNotImplemented);
    return MakeSizeAndRateConverter(target, quality, n);
}

CCountedPtr<CSoundPullSocket> CSoundPullSocket::MakeChannelSelector(int channel, int, Int64 n)
{
    if (GetChannels() < 1)
        NPLThrow(kSocketParameterError);
    // The remainder keeps the sign of channel, so the selector refuses a negative one.
    const int index = channel % GetChannels();
    return CCountedPtr<CSoundPullSocket>(new CSoundChannelSelectorSocket(CCountedPtr<CSoundPullSocket>(this), 1, &index, n));
}

CCountedPtr<CSoundPullSocket> CSoundPullSocket::MakeDualChannelSelector(Int64 n)
{
    if (GetChannels() <= 1)
        NPLThrow(kSocketParameterError);
    const int indices[] = {0, 1};
    return CCountedPtr<CSoundPullSocket>(new CSoundChannelSelectorSocket(CCountedPtr<CSoundPullSocket>(this), 2, indices, n));
}

bool CSoundPullSocket::ChangeSoundSource(const CCountedPtr<CSoundPullSocket>&)
{
    return false;
}

void CSoundPullSocket::SetSampleType(const CSampleType& sampleType)
{
    CSoundTraits::SetSampleType(sampleType);
    static_cast<CDataTraits&>(*this) = FrameTraitsOf(*this);
}

void CSoundPullSocket::SetChannels(int channels)
{
    CSoundTraits::SetChannels(channels);
    static_cast<CDataTraits&>(*this) = FrameTraitsOf(*this);
}
