#include "sockets/sound/CSoundPushSocket.h"

#include "sockets/core/SocketResults.h"
#include "sockets/rate/CPushSampleRateConverter.h"
#include "sockets/rate/CResamplingFilterSpec.h"
#include "sockets/sound/CSoundConverterOutputSocket.h"
#include "sockets/sound/CSoundPullSocket.h"

#include "portable-core/relay/CRelayBuffer.h"

CSoundPushSocket::CSoundPushSocket(const CSoundTraits& traits)
    : CDataPushSocket(CSoundPullSocket::FrameTraitsOf(traits)), CSoundTraits(traits)
{
}

void CSoundPushSocket::GetSocketDescription(CRelayBuffer& buffer) const
{
    const char* name = GetSampleType().GetName();
    buffer.AddString("Type:");
    buffer.AddString(name != nullptr ? name : "<null>");
    buffer.Add(64, " Channels:%d SampleRate:%d ", GetChannels(), GetSampleRate());
    CDataPushSocket::GetSocketDescription(buffer);
}

void CSoundPushSocket::GetDescription(CRelayBuffer& buffer) const
{
    DescribeWithPrefix(buffer, "[SoundPush ");
}

bool CSoundPushSocket::ChangeDataDestination(const CCountedPtr<CDataPushSocket>& destination)
{
    auto* sound = dynamic_cast<CSoundPushSocket*>(destination.get());
    if (destination && sound == nullptr)
        return false;
    return ChangeSoundDestination(CCountedPtr<CSoundPushSocket>(sound));
}

bool CSoundPushSocket::ChangeSoundDestination(const CCountedPtr<CSoundPushSocket>&)
{
    return false;
}

CCountedPtr<CSoundPushSocket> CSoundPushSocket::MakePushSizeAndRateConverter(const CSoundTraits& source,
                                                                             const CSoundFilterQuality& quality, Int64 n)
{
    if (source.GetChannels() > 0 && source.GetChannels() != GetChannels())
        NPLThrow(kSocketParameterError);
    const CSampleType given = source.GetSampleType().GetId() != 0 ? source.GetSampleType() : GetSampleType();
    CCountedPtr<CSoundPushSocket> chain(this);
    if (source.GetSampleRate() > 0 && source.GetSampleRate() != GetSampleRate()) {
        const CSampleType inputType(given.GetId() == 2 ? 2 : 6);
        chain = CCountedPtr<CSoundPushSocket>(new CPushSampleRateConverter(
            chain, source.GetSampleRate(), inputType, quality, &CResamplingFilterSpec::BlackmanWindow));
    }
    if (!(chain->GetSampleType() == given))
        chain = CCountedPtr<CSoundPushSocket>(new CSoundConverterOutputSocket(chain, given, nullptr, n));
    return chain;
}

CCountedPtr<CSoundPushSocket> CSoundPushSocket::MakePushTraitsConverter(const CSoundTraits& source,
                                                                        const CSoundFilterQuality& quality, Int64 n)
{
    if (source.GetChannels() > 0 && source.GetChannels() != GetChannels())
        NPLThrow(kNPLResultNotImplemented);
    return MakePushSizeAndRateConverter(source, quality, n);
}

void CSoundPushSocket::SetSampleType(const CSampleType& sampleType)
{
    CSoundTraits::SetSampleType(sampleType);
    static_cast<CDataTraits&>(*this) = CSoundPullSocket::FrameTraitsOf(*this);
}

void CSoundPushSocket::SetChannels(int channels)
{
    CSoundTraits::SetChannels(channels);
    static_cast<CDataTraits&>(*this) = CSoundPullSocket::FrameTraitsOf(*this);
}
