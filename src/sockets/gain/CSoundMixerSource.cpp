/*
 * Gives one input of a mixer its own gain and its place on the mixer's timeline. Volume and offset
 * changes are recorded in separate copies under a spin lock. Before each pass the reader takes
 * them over with ApplyChanges, asks GetAudibleState whether the source can be heard and hands the
 * answer to ReadFromSource, which may then skip the input.
 */
#include "sockets/gain/CSoundMixerSource.h"

#include "sockets/core/SocketResults.h"
#include "sockets/data/CFrameOps.h"
#include "sockets/gain/CGainSection.h"

#include <algorithm>

namespace {

CCountedPtr<CSoundPullSocket> MakeInput(const CSoundTraits& traits, const CCountedPtr<CSoundPullSocket>& source)
{
    if (!source)
        NPLThrow(kNPLResultInvalidPointer);
    if (traits.GetChannels() > CGainUnit::kMaxChannels)
        NPLThrow(kSocketParameterError);
    return source->MakeTraitsConverter(traits, CSoundFilterQuality::ChainDefault(), 4096);
}

}  // namespace

CSoundMixerSource::CSoundMixerSource(const CSoundTraits& mixerTraits, const CCountedPtr<CSoundPullSocket>& source,
                                     Int64 offset, ReadWhenMutedMode mode, double volumeDB, bool limit)
    : m_source(source), m_input(MakeInput(mixerTraits, source)), m_gain(CGainSection::DBToLevel(volumeDB)),
      m_offset(offset), m_mode(mode), m_limit(limit), m_requested(m_gain)
{
}

CSoundMixerSource::~CSoundMixerSource() = default;

void CSoundMixerSource::ChangeVolume(double volumeDB, double rateDB, bool linear)
{
    CBarebonesSpinLocker lock(&m_changeLock);
    m_requested.ChangeVolume(volumeDB, rateDB, linear);
    m_volumeChanged = true;
    m_changed.store(true, std::memory_order_release);
}

void CSoundMixerSource::ChangeChannelVolumes(const double* volumesDB, double rateDB, bool linear)
{
    if (volumesDB == nullptr)
        return;
    CBarebonesSpinLocker lock(&m_changeLock);
    m_requested.ChangeChannelVolumes(volumesDB, m_input->GetChannels(), rateDB, linear);
    m_volumeChanged = true;
    m_changed.store(true, std::memory_order_release);
}

void CSoundMixerSource::ChangeOffset(Int64 offset)
{
    CBarebonesSpinLocker lock(&m_changeLock);
    m_requestedOffset = offset;
    m_offsetChanged = true;
    m_changed.store(true, std::memory_order_release);
}

void CSoundMixerSource::ApplyChanges()
{
    if (!m_changed.load(std::memory_order_acquire))
        return;
    // Only tries the lock, so the reader never spins behind a caller. On failure m_changed stays
    // true and the change is not lost.
    CBarebonesSpinLocker lock(&m_changeLock, false);
    if (!lock.Reacquire(false))
        return;  // being recorded now: taken over at the next pass
    if (m_volumeChanged) {
        // Only targets, rates and the ramp law are copied. Taking the current gains from
        // m_requested as well would throw a running ramp back to its old start, and the level
        // would jump.
        std::copy(std::begin(m_requested.target), std::end(m_requested.target), std::begin(m_gain.target));
        std::copy(std::begin(m_requested.rate), std::end(m_requested.rate), std::begin(m_gain.rate));
        m_gain.linear = m_requested.linear;
    }
    if (m_offsetChanged)
        m_offset = m_requestedOffset;
    m_volumeChanged = false;
    m_offsetChanged = false;
    // Cleared while the lock is still held, so a change recorded afterwards sets it again.
    m_changed.store(false, std::memory_order_relaxed);
}

CSoundMixerSource::AudibleState CSoundMixerSource::GetAudibleState(int channels, double silenceLevel) const
{
    bool audible = false;
    bool fade = false;
    for (int k = 0; k < std::min(channels, CGainUnit::kMaxChannels); ++k) {
        const double current = m_gain.current[k];
        const double target = m_gain.target[k];
        // A channel at 0 with target 1 is audible, so a fade-in is not skipped as silence.
        if (current > silenceLevel || target > silenceLevel) {
            audible = true;
            if (current != 1.0 || target != 1.0)
                fade = true;
        }
    }
    return fade ? kFade : (audible ? kUnity : kSilent);
}

Int64 CSoundMixerSource::ReadFromSource(const CSocketReadRequest& request, Int64 mixerPosition, bool audible,
                                        bool skipAllowed)
{
    const bool known = request.position != kInt64Unknown && request.position != kInt64Default;
    // An unknown offset is settled by the first read and then kept, until ChangeOffset sets it to
    // unknown again.
    if (m_offset == kInt64Unknown)
        m_offset = known ? mixerPosition : 0;
    // With offset 1000, a read at 1500 asks the input for 500, and the sidebands it returns are
    // moved by 1000 to match the mixer again.
    if (known)
        request.position -= m_offset;
    // Skipping needs a known position: an input that moves on only by being read would otherwise
    // fall behind the mix.
    if (known && !audible && m_mode != kReadWhenMuted && !(m_mode == kSkipWhenMutedIfAllowed && !skipAllowed)) {
        request.sidebandList->Empty();
        request.buffer.traits.GetFrameOps()->Clear(request.buffer, request.requested);
        request.SetResult(0, request.requested, false);
        return request.Emit();
    }
    const Int64 got = m_input->Read(request);
    if (m_offset != 0)
        request.sidebandList->TranslatePositions(m_offset, 1.0);
    return got;
}
