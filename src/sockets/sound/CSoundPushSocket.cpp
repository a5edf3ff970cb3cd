/*
 * Builds chains that let a caller write sound in one format while this socket receives it in its
 * own. A chain grows from the destination outwards: each new socket wraps the one before it, and
 * the last one made is the one the caller writes to. Channel adaptation therefore sits nearest
 * this socket, with the rate and sample type steps in front of it. The setters recompute the data
 * frame size after each change, so byte counts and sound traits stay in step.
 */
#include "sockets/sound/CSoundPushSocket.h"

#include "sample-loops/CResamplingFilterSpec.h"
#include "sockets/core/SocketResults.h"
#include "sockets/mixdown/CSoundPushMixdownSocket.h"
#include "sockets/mixdown/CSoundPushReplicatorSocket.h"
#include "sockets/rate/CPushSampleRateConverter.h"
#include "sockets/sound/CSoundConverterOutputSocket.h"
#include "sockets/sound/CSoundPullSocket.h"

#include <algorithm>

#include "portable-core/relay/CRelayBuffer.h"

// The frame traits come from the parameter, not from this object's sound traits, because that base
// is not yet built when the first base is initialised.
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
    // The cast yields null for a null destination as well, so the test needs both conditions: null
    // passes on to ChangeSoundDestination, and only a real socket of another kind is refused.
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
    // Unset fields in source mean "as here": a channel count or rate of 0 or less, or sample type
    // id 0, takes this socket's own value.
    if (source.GetChannels() > 0 && source.GetChannels() != GetChannels())
        NPLThrow(kSocketParameterError);
    const CSampleType given = source.GetSampleType().GetId() != 0 ? source.GetSampleType() : GetSampleType();
    CCountedPtr<CSoundPushSocket> chain(this);
    if (source.GetSampleRate() > 0 && source.GetSampleRate() != GetSampleRate()) {
        // The rate converter is fed id 2 as it is and any other type as id 6. A source of id 3 is
        // thus converted to 6 by the outer socket before resampling.
        const CSampleType inputType(given.GetId() == 2 ? 2 : 6);
        chain = CCountedPtr<CSoundPushSocket>(new CPushSampleRateConverter(
            chain, source.GetSampleRate(), inputType, quality, &CResamplingFilterSpec::BlackmanWindow));
    }
    // Always a converter socket; with equal types it keeps no converter and passes writes on.
    return CCountedPtr<CSoundPushSocket>(new CSoundConverterOutputSocket(chain, given, nullptr, n));
}

CCountedPtr<CSoundPushSocket> CSoundPushSocket::MakePushTraitsConverter(const CSoundTraits& source,
                                                                        const CSoundFilterQuality& quality, Int64 n)
{
    const int l = GetChannels();
    const int h = source.GetChannels() > 0 ? source.GetChannels() : l;
    CCountedPtr<CSoundPushSocket> head(this);
    if (h != l) {
        if (l == 1) {
            // Mixdown output may differ from this socket's type, so a converter from the working
            // traits to this socket is made first and the mixdown writes into it.
            const CSoundTraits working = CSoundPushMixdownSocket::AdaptedTraits(*this, 1);
            CCountedPtr<CSoundPushSocket> destination =
                MakePushSizeAndRateConverter(working, CSoundFilterQuality::ChainDefault(), 4096);
            head = CCountedPtr<CSoundPushSocket>(new CSoundPushMixdownSocket(destination, h, std::max<Int64>(n, 1)));
        } else if (h == 1) {
            head = CCountedPtr<CSoundPushSocket>(new CSoundPushReplicatorSocket(head, std::max<Int64>(n, 1)));
        } else {
            // No push channel mapping exists; refuse rather than accept and drop the audio.
            NPLThrow(kSocketParameterError);
        }
    }
    // Called on head, not on this: after an adaptation the head takes the source's channel count,
    // which the callee's channel check demands.
    return head->MakePushSizeAndRateConverter(source, quality, n);
}

void CSoundPushSocket::SetSampleType(const CSampleType& sampleType)
{
    // The qualified call updates the sound traits first, since FrameTraitsOf reads them back; the
    // assignment then replaces only the CDataTraits part. Two channels of 2-byte samples give
    // 4-byte frames.
    CSoundTraits::SetSampleType(sampleType);
    static_cast<CDataTraits&>(*this) = CSoundPullSocket::FrameTraitsOf(*this);
}

void CSoundPushSocket::SetChannels(int channels)
{
    CSoundTraits::SetChannels(channels);
    static_cast<CDataTraits&>(*this) = CSoundPullSocket::FrameTraitsOf(*this);
}
