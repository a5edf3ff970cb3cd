/*
 * Supplies the base behaviour of sockets that deliver sound, and builds chains of further sockets
 * that change rate, sample type or channel count. The builders start from a counted pointer to
 * this socket and wrap one socket around another, so the caller reads from the outermost one. The
 * socket carries both sound traits and raw data traits, and the setters keep the frame size in
 * step with type and channels. Pumping to a push socket goes through a pump object made for the
 * purpose.
 */
#include "sockets/sound/CSoundPullSocket.h"

#include "sample-loops/CResamplingFilterSpec.h"
#include "sockets/channels/CSoundChannelInterleaverSocket.h"
#include "sockets/channels/CSoundChannelSelectorSocket.h"
#include "sockets/channels/CSoundChunkyInputBuffer.h"
#include "sockets/mixdown/CSoundMixdownSocket.h"
#include "sockets/mixdown/CSoundReplicatorSocket.h"
#include "sockets/utility/CSoundReRandomizerPullSocket.h"
#include "sockets/core/SocketResults.h"
#include "sockets/pump/CSoundPumpSocket.h"
#include "sockets/sound/CSoundPushSocket.h"
#include "sockets/rate/CSampleRateConverter.h"
#include "sockets/sound/CSoundConverterInputSocket.h"

#include "portable-core/relay/CRelayBuffer.h"
#include "portable-core/runtime/SafeVar.h"

#include <algorithm>

// The frame size is the sample size times the channel count: size 2 with 2 channels gives 4. A
// negative channel count is treated as 0, so the size cannot become negative.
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
    // The cast yields null both for a null source and for one that is not a sound socket. Only the
    // second is refused here; a null source goes on to ChangeSoundSource, which decides about it.
    auto* sound = dynamic_cast<CSoundPullSocket*>(source.get());
    if (source && sound == nullptr)
        return false;
    return ChangeSoundSource(CCountedPtr<CSoundPullSocket>(sound));
}

CCountedPtr<CSoundPullSocket> CSoundPullSocket::MakeSizeAndRateConverter(const CSoundTraits& target,
                                                                         const CSoundFilterQuality& quality, Int64 n)
{
    // A channel count of 0 or less means "keep mine". A different positive count is refused, since
    // this builder changes only rate and sample type.
    if (target.GetChannels() > 0 && target.GetChannels() != GetChannels())
        NPLThrow(kSocketParameterError);
    const CSampleType wanted = target.GetSampleType().GetId() != 0 ? target.GetSampleType() : GetSampleType();
    // The chain holds a counted reference to this socket, so the returned converter keeps it
    // alive.
    CCountedPtr<CSoundPullSocket> chain(this);
    // The rate is changed first because that step has its own output type; the converter socket
    // that follows brings the result to the wanted type.
    if (target.GetSampleRate() > 0 && target.GetSampleRate() != GetSampleRate()) {
        // The rate converter reads 16-bit and float as they are and delivers float.
        chain = CCountedPtr<CSoundPullSocket>(new CSampleRateConverter(
            chain, target.GetSampleRate(), quality, &CResamplingFilterSpec::BlackmanWindow, kInt64Unknown));
    }
    // Always a converter socket; with equal types it keeps no converter and passes reads on.
    return CCountedPtr<CSoundPullSocket>(new CSoundConverterInputSocket(chain, wanted, nullptr, n));
}

CCountedPtr<CSoundPullSocket> CSoundPullSocket::MakeTraitsConverter(const CSoundTraits& target,
                                                                    const CSoundFilterQuality& quality, Int64 n)
{
    // Fields left open in the target (a count or rate of 0 or less, a type id of 0) take this
    // socket's values. The channel cases are tested in order: going from 6 to 1 mixes down, from 1
    // to 6 replicates, from 6 to 2 picks the first two channels, and from 2 to 4 goes through the
    // selectors at the end.
    const int h = GetChannels();
    const int l = target.GetChannels() > 0 ? target.GetChannels() : h;
    const int32_t rate = target.GetSampleRate() > 0 ? target.GetSampleRate() : GetSampleRate();
    const CSampleType type = target.GetSampleType().GetId() != 0 ? target.GetSampleType() : GetSampleType();
    // Rate and type are converted with the old count h, because MakeSizeAndRateConverter throws
    // for any other positive count.
    CCountedPtr<CSoundPullSocket> v = MakeSizeAndRateConverter(CSoundTraits(type, h, rate), quality, n);
    if (l == h)
        return v;
    if (l == 1) {
        // The mixdown socket asks for traits of its own choosing, so its input goes through a
        // second converter chain that delivers them.
        const CSoundTraits working = CSoundMixdownSocket::AdaptedTraits(*v, false);
        CCountedPtr<CSoundPullSocket> input = v->MakeSizeAndRateConverter(working, CSoundFilterQuality::ChainDefault(), 4096);
        return CCountedPtr<CSoundPullSocket>(new CSoundMixdownSocket(input, std::max<Int64>(n, 1)));
    }
    if (h == 1)
        return CCountedPtr<CSoundPullSocket>(new CSoundReplicatorSocket(v, l));
    if (l == 2)
        return v->MakeDualChannelSelector(n);
    // This check must precede the selectors array, which has room for kMaxSoundChannels entries
    // and is filled up to l.
    if (l > kMaxSoundChannels)
        NPLThrow(kSocketParameterError);
    // Every selector reads the shared chunk buffer at its request's position (the
    // re-randomizer supplies one), so all output channels carry the same frames.
    const Int64 chunk = std::max<Int64>(n, 1);
    CCountedPtr<CSoundChunkyInputBuffer> buffer(new CSoundChunkyInputBuffer(v, 3, chunk, true));
    CCountedPtr<CSoundPullSocket> selectors[kMaxSoundChannels];
    for (int j = 0; j < l; ++j)
        selectors[j] = buffer->MakeChannelSelector(j, l, chunk);
    CCountedPtr<CSoundPullSocket> interleaver(new CSoundChannelInterleaverSocket(l, selectors, chunk));
    return CCountedPtr<CSoundPullSocket>(new CSoundReRandomizerPullSocket(interleaver));
}

CCountedPtr<CSoundPullSocket> CSoundPullSocket::MakeChannelSelector(int channel, int, Int64 n)
{
    // The check also protects the remainder below from a division by zero. Channels beyond the
    // last wrap round: channel 5 of a 2-channel socket selects channel 1.
    if (GetChannels() < 1)
        NPLThrow(kSocketParameterError);
    // The remainder keeps the sign of channel, so the selector refuses a negative one.
    const int index = channel % GetChannels();
    return CCountedPtr<CSoundPullSocket>(new CSoundChannelSelectorSocket(CCountedPtr<CSoundPullSocket>(this), 1, &index, n));
}

CCountedPtr<CSoundPullSocket> CSoundPullSocket::MakeDualChannelSelector(Int64 n)
{
    // Indices 0 and 1 must both exist, so a mono socket is refused here; MakeTraitsConverter
    // handles mono with the replicator before it gets this far.
    if (GetChannels() <= 1)
        NPLThrow(kSocketParameterError);
    const int indices[] = {0, 1};
    return CCountedPtr<CSoundPullSocket>(new CSoundChannelSelectorSocket(CCountedPtr<CSoundPullSocket>(this), 2, indices, n));
}

CCountedPtr<CSoundPumpSocket> CSoundPullSocket::MakePump(const CCountedPtr<CSoundPushSocket>& destination,
                                                        const CSoundFilterQuality& quality, Int64 iterationSize,
                                                        Progress* progress, const char* name)
{
    SafeVarCreateSpec<CSoundPumpSocket> spec;
    SafeVarCreate(spec, CCountedPtr<CSoundPullSocket>(this), destination, quality, iterationSize, progress, name);
    return spec.object;  // null on failure; the code is dropped
}

CCountedPtr<CDataPumpSocket> CSoundPullSocket::MakePump(const CCountedPtr<CDataPushSocket>& destination,
                                                        Int64 iterationSize, Progress* progress, bool, const char* name,
                                                        bool)
{
    // A destination that is not a sound socket turns into null here and is handed on as such. The
    // two unnamed flags have no effect.
    const CCountedPtr<CSoundPushSocket> sound(dynamic_cast<CSoundPushSocket*>(destination.get()));
    // The temporary pointer from the inner MakePump lives until the end of the full expression, so
    // the pump is still held when the new pointer takes it over.
    return CCountedPtr<CDataPumpSocket>(
        MakePump(sound, CSoundFilterQuality::ChainDefault(), iterationSize, progress, name).get());
}

Int64 CSoundPullSocket::PumpSoundTo(const CCountedPtr<CSoundPushSocket>& destination, const CSocketRequest& request,
                                    Int64 startPosition, const CSoundFilterQuality& quality, Int64 iterationSize,
                                    Progress* progress, const char* name)
{
    // The local pointer holds the pump while Run is working. As MakePump drops its failure code, a
    // null pump is reported with the general state error.
    const CCountedPtr<CSoundPumpSocket> pump = MakePump(destination, quality, iterationSize, progress, name);
    if (!pump) {
        request.SetResult(kSocketStateError, 0, false);
        return request.Emit();
    }
    return pump->Run(request, startPosition);
}

// The base has no source to replace and refuses; sockets that have one override this.
bool CSoundPullSocket::ChangeSoundSource(const CCountedPtr<CSoundPullSocket>&)
{
    return false;
}

// The sound traits must change first, because the frame traits are computed from them. The cast
// assigns only the CDataTraits part of the object; without that step the frame size would still
// belong to the old type.
void CSoundPullSocket::SetSampleType(const CSampleType& sampleType)
{
    CSoundTraits::SetSampleType(sampleType);
    static_cast<CDataTraits&>(*this) = FrameTraitsOf(*this);
}

// Going from 2 channels to 1 with a sample size of 2 brings the frame size from 4 to 2.
void CSoundPullSocket::SetChannels(int channels)
{
    CSoundTraits::SetChannels(channels);
    static_cast<CDataTraits&>(*this) = FrameTraitsOf(*this);
}
