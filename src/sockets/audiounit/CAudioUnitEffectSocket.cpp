/*
 * Chains a raw Audio Unit socket and a stabilizer: reads and the frame count go through the
 * stabilizer, parameter calls and source changes straight to the raw socket. The raw socket is
 * built first, because the priming length handed to the stabilizer depends on the latency it
 * reports.
 */
#include "sockets/audiounit/CAudioUnitEffectSocket.h"

#include "sockets/core/SocketResults.h"

#include "audio-toolbox/AudioUnit.h"

#include <algorithm>

Int64 CAudioUnitEffectSocket::ComputePrimingFrames(const CSoundTraits& traits, double latency, int factor,
                                                   Int64 least, Int64 most)
{
    if (factor == 0)
        return 0;
    // The product of rate and latency is cut to whole frames before the factor applies. 48000 Hz,
    // 0.0625 s and factor 2 give 3000 x 2 = 6000 frames; with most at 4096 the result is 4096. The
    // upper limit is applied last, so it wins over a larger least.
    Int64 frames = Int64(factor) * Int64(static_cast<int>(double(traits.GetSampleRate()) * latency));
    if (frames < least)
        frames = least;
    if (frames > most)
        frames = most;
    return frames;
}

CAudioUnitEffectSocket::CAudioUnitEffectSocket(const CCountedPtr<CSoundPullSocket>& source,
                                               const CSoundTraits& traits, OpaqueAudioComponent* component,
                                               int inputChannels, float rateRatio, int primingFactor,
                                               Int64 leastPriming, Int64 mostPriming, Int64 maxFrames)
    : CSoundPullSocket(traits)
{
    if (!source && primingFactor != 0)
        NPLThrow(kSocketParameterError);
    m_raw = new CAudioUnitRawSocket(source, traits, component, inputChannels, maxFrames, rateRatio, nullptr);
    // The latency is counted in source frames.
    const CSoundTraits& rateOf = source ? static_cast<const CSoundTraits&>(*source) : traits;
    const Int64 priming = ComputePrimingFrames(rateOf, m_raw->GetLatency(), primingFactor, leastPriming, mostPriming);
    m_stabilizer = new CStabilizerSocket(m_raw, priming);
}

CAudioUnitEffectSocket::~CAudioUnitEffectSocket()
{
    m_stabilizer = nullptr;
    m_raw = nullptr;
}

int32_t CAudioUnitEffectSocket::GetParameter(unsigned int id, unsigned int scope, unsigned int element, float& value)
{
    return AudioUnitGetParameter(m_raw->GetUnit(), id, scope, element, &value);
}

int32_t CAudioUnitEffectSocket::SetParameter(unsigned int id, unsigned int scope, unsigned int element, float value)
{
    return AudioUnitSetParameter(m_raw->GetUnit(), id, scope, element, value, 0);
}

bool CAudioUnitEffectSocket::ChangeSoundSource(const CCountedPtr<CSoundPullSocket>& source)
{
    // The stabilizer keeps the priming computed at construction, whatever the rate of the new
    // source.
    return m_raw->ChangeSoundSource(source);
}

Int64 CAudioUnitEffectSocket::DoRead(const CSocketReadRequest& request)
{
    return m_stabilizer->Read(request);
}

Int64 CAudioUnitEffectSocket::DoGetFrameCount() const
{
    return m_stabilizer->GetFrameCount();
}
