/*
 * Reads go to a chain made of the source, the time-pitch unit if it could be set up, and a sample
 * type converter if one is needed. MakeShifter builds that chain for both the constructor and a
 * change of source. The factor it records is the one achieved, not necessarily the one asked for.
 */
#include "sockets/utility/CTimeShifterPullSocket.h"

#include "sockets/audiounit/CAudioUnitEffectSocket.h"
#include "sockets/core/SocketResults.h"

#include "audio-toolbox/AudioUnit.h"

namespace {

// Called in the base initialiser, so null is refused here before the source supplies the unset
// fields.
CSoundTraits ShifterTraits(const CCountedPtr<CSoundPullSocket>& source, const CSoundTraits& traits)
{
    if (!source)
        NPLThrow(kNPLResultInvalidPointer);
    CSoundTraits own = traits;
    own.UnderrideWith(*source);
    return own;
}

}  // namespace

CTimeShifterPullSocket::CTimeShifterPullSocket(const CCountedPtr<CSoundPullSocket>& source,
                                               const CSoundTraits& traits, double factor)
    : CSoundPullSocket(ShifterTraits(source, traits))
{
    MakeShifter(source, factor);
}

CTimeShifterPullSocket::~CTimeShifterPullSocket() = default;

void CTimeShifterPullSocket::MakeShifter(const CCountedPtr<CSoundPullSocket>& source, double factor)
{
    if (!source)
        NPLThrow(kNPLResultInvalidPointer);
    CCountedPtr<CSoundPullSocket> chain = source;
    // Stays 1 unless the unit is both created and given its rate, so the recorded factor matches
    // the chain.
    double applied = 1;
    // A factor of 1 needs no unit, and the source is used directly.
    if (factor != 1) {
        const AudioComponentDescription description{kAudioUnitType_FormatConverter, kAudioUnitSubType_TimePitch,
                                                    kAudioUnitManufacturer_Apple, 0, 0};
        if (AudioComponent component = AudioComponentFindNext(nullptr, &description)) {
            try {
                CCountedPtr<CAudioUnitEffectSocket> effect = new CAudioUnitEffectSocket(
                    source, CSoundTraits(GetSampleType(), source->GetChannels(), source->GetSampleRate()), component,
                    0, static_cast<float>(factor), 2, 128, 2048, 4096);
                // The unit takes a playback rate, the inverse of the factor: factor 2 sets rate
                // 0.5, which doubles the duration.
                if (effect->SetParameter(kTimePitchParam_Rate, kAudioUnitScope_Global, 0,
                                         static_cast<float>(1 / factor)) == noErr) {
                    chain = effect;
                    applied = factor;
                }
            } catch (...) {
                // The stream stays unshifted.
            }
        }
    }
    // The unshifted source may deliver another sample type than this socket promises.
    if (chain->GetSampleType() != GetSampleType()) {
        const CSoundTraits& own = *this;
        chain = chain->MakeTraitsConverter(own, CSoundFilterQuality::ChainDefault(), 4096);
    }
    // Both members are set only at the end, so an exception from the converter leaves the former
    // chain and factor in use.
    m_chain = chain;
    m_appliedFactor = applied;
}

bool CTimeShifterPullSocket::ChangeSoundSource(const CCountedPtr<CSoundPullSocket>& source)
{
    if (!source)
        return false;  // a shifter always has a source
    // After a fall-back this passes 1, so new sources stay unshifted until MakeShifter is called
    // with another factor.
    MakeShifter(source, m_appliedFactor);
    return true;
}

Int64 CTimeShifterPullSocket::DoRead(const CSocketReadRequest& request)
{
    return m_chain->Read(request);
}

Int64 CTimeShifterPullSocket::DoGetFrameCount() const
{
    return m_chain->GetFrameCount();
}
