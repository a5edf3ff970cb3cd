// One source of the sound mixer: the source converted to the mixer's traits, its own gain unit
// with per-channel volumes and ramps, and the mixer position at which its position 0 lies.
//
// Threads: ChangeVolume, ChangeChannelVolumes and ChangeOffset on any thread; they only record
// the change under the source's spin lock. The mixer's reading thread takes recorded changes
// over (ApplyChanges, a try-lock that never waits) and is the only one to use the gain unit,
// the offset and ReadFromSource.
#pragma once

#include "sockets/gain/CGainUnit.h"
#include "sockets/sound/CSoundPullSocket.h"

#include "portable-core/sync/CBarebonesSpinLocker.h"

#include <atomic>

class CSoundMixerSource : public virtual CCountedObject {
public:
    enum ReadWhenMutedMode : int32_t {
        kReadWhenMuted = 0,
        kSkipWhenMutedIfAllowed = 1,  // skipped unless the mixer needs the read (first source, merge helper)
        kNeverReadWhenMuted = 2,
    };
    enum AudibleState { kSilent, kUnity, kFade };

    // Throws 0x80004003 for a null source, 0x8C000004 for more than 8 channels, and what the
    // conversion to the mixer's traits throws.
    CSoundMixerSource(const CSoundTraits& mixerTraits, const CCountedPtr<CSoundPullSocket>& source, Int64 offset,
                      ReadWhenMutedMode mode, double volumeDB, bool limit);
    ~CSoundMixerSource() override;

    // The volume change rule on every channel; a rate of 0 or less keeps the last rate.
    virtual void ChangeVolume(double volumeDB, double rateDB, bool linear);
    // Channel k takes volumesDB[k modulo the input's channel count].
    virtual void ChangeChannelVolumes(const double* volumesDB, double rateDB, bool linear);
    virtual void ChangeOffset(Int64 offset);

    // Reading thread: reads request (positions on the mixer's timeline) from the input, or
    // delivers silence of its full length for a muted source that may be skipped. Returns the
    // frames delivered.
    Int64 ReadFromSource(const CSocketReadRequest& request, Int64 mixerPosition, bool audible, bool skipAllowed);
    // Reading thread: takes over recorded changes unless a change is being recorded right now.
    void ApplyChanges();
    // Reading thread: silent when no channel's current or target gain is above silenceLevel;
    // unity when every audible channel is exactly 1; fade otherwise.
    AudibleState GetAudibleState(int channels, double silenceLevel) const;

    const CCountedPtr<CSoundPullSocket>& GetSource() const { return m_source; }
    const CCountedPtr<CSoundPullSocket>& GetInput() const { return m_input; }
    CGainUnit& GetGainUnit() { return m_gain; }
    Int64 GetOffset() const { return m_offset; }
    ReadWhenMutedMode GetReadWhenMutedMode() const { return m_mode; }
    bool GetLimit() const { return m_limit; }

private:
    CCountedPtr<CSoundPullSocket> m_source;
    CCountedPtr<CSoundPullSocket> m_input;
    CGainUnit m_gain;
    Int64 m_offset;
    ReadWhenMutedMode m_mode;
    bool m_limit;

    // Changes recorded by other threads, taken over by the reader.
    BarebonesSpinWord m_changeLock = 0;
    std::atomic<bool> m_changed{false};
    CGainUnit m_requested;  // targets, rates and law asked for
    bool m_volumeChanged = false;
    bool m_offsetChanged = false;
    Int64 m_requestedOffset = 0;
};
