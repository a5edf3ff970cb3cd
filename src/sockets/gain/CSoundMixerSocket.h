// Mixes any number of sound pull sources into one stream. The first source is read straight
// into the caller's buffer and faded in place; every further source is read into a mix buffer
// and added at its gain; a soft limiter guards the sum. A 16-bit mixer sums in float and
// converts once, through the limiter when the limit rule asks for it.
//
// Threads: one thread reads. AddSource, InsertSource, RemoveSource, GetSourceCount and the
// volume and offset changes may be called on any thread: the source list is guarded by a spin
// lock, a read works on its own copy of it, and volume and offset changes are recorded in the
// source and taken over by the reader between passes.
#pragma once

#include "sockets/data/CFrameArray.h"
#include "sockets/gain/CSoundMixerSource.h"

#include <vector>

#include "sockets/sideband/CSidebandMergeHelper.h"

class CSoundMixerSocket : public CSoundPullSocket {
public:
    enum LimitMode : int32_t {
        kLimitAlways = 0,      // the limiter guards every mix
        kLimitSeveral = 1,     // with several sources always; one source when it asks
        kLimitOnRequest = 2,   // only when a source asks
    };

    // Float unless traits is int16 or swapped int16. Throws 0x8C000004 for more than 8
    // channels or a chunk below 1.
    CSoundMixerSocket(const CSoundTraits& traits, int minimumSourceCount, double limitThresholdDB, Int64 chunk,
                      Int64 startPosition, const CCountedPtr<CSidebandMergeHelper>& mergeHelper, LimitMode limitMode,
                      double silenceLevelDB);
    // Over count sources, each starting at the mixer position of its first read at 0 dB.
    CSoundMixerSocket(int count, const CCountedPtr<CSoundPullSocket>* sources, int minimumSourceCount,
                      double limitThresholdDB, Int64 chunk, Int64 startPosition,
                      const CCountedPtr<CSidebandMergeHelper>& mergeHelper, LimitMode limitMode, double silenceLevelDB);
    ~CSoundMixerSocket() override;

    // Inserts before the source at index (index <= 0: first; beyond the end: last). Returns 0,
    // or 0x8C000004 for a null source, one already in the list, or one whose input does not
    // have the mixer's traits.
    virtual int32_t InsertSource(const CCountedPtr<CSoundMixerSource>& source, int index);
    // A source not in the list is ignored; removal takes effect at the next read.
    virtual void RemoveSource(const CCountedPtr<CSoundMixerSource>& source);
    virtual int GetSourceCount() const;
    // A new source at volumeDB, first or last; startNow places its position 0 at the mixer
    // position of its first read. Returns 0 or the code that refused it.
    virtual int32_t AddSource(const CCountedPtr<CSoundPullSocket>& source, bool startNow, bool first,
                              CSoundMixerSource::ReadWhenMutedMode mode, double volumeDB);
    // The index-th source's changes; an index outside the list is ignored.
    virtual void ChangeVolume(int index, double volumeDB, double rateDB, bool linear);
    virtual void ChangeChannelVolumes(int index, const double* volumesDB, double rateDB, bool linear);
    virtual void ChangeOffset(int index, Int64 offset);

    static CSoundTraits MixerTraits(const CSoundTraits& traits);
    double GetSilenceLevelDB() const { return m_silenceLevelDB; }

protected:
    Int64 DoRead(const CSocketReadRequest& request) override;
    Int64 DoGetFrameCount() const override;

private:
    CCountedPtr<CSoundMixerSource> SourceAt(int index) const;
    bool IsShortMixer() const;
    // Takes the reader's copy of the list; false when it could not be allocated.
    bool TakeSnapshot();

    CFrameArray m_mix;
    Int64 m_chunk;
    std::vector<CCountedPtr<CSoundMixerSource>> m_sources;  // guarded by m_listLock
    mutable BarebonesSpinWord m_listLock = 0;
    double m_limitThreshold;
    double m_silenceLevelDB;
    double m_silenceLevel;
    Int64 m_position;
    int32_t m_minimumSourceCount;
    CCountedPtr<CSidebandMergeHelper> m_mergeHelper;
    LimitMode m_limitMode;

    // Reader only: the list copy of a read and, for 16-bit mixers, the float sum and one source in float.
    std::vector<CCountedPtr<CSoundMixerSource>> m_snapshot;
    CFrameArray m_sum;
    CFrameArray m_floatSource;
};
