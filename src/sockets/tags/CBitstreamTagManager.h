// Tag managers interpret a stream's tags: their time scale, timing and clones. The fork socket
// clones each destination's tags through one. CBitstreamPTSTagManager serves CBitstreamTagPTS
// tags; any other (or a null) tag gets the answer for a missing tag.
//
// Threads: a manager keeps no state after construction; any thread.
#pragma once

#include "sockets/time/CPlaybackInterval.h"
#include "sockets/tags/CBitstreamTagPTS.h"

class CBitstreamTagManager : public virtual CCountedObject {
public:
    // owned: an object the manager keeps alive for its stream (may be null).
    explicit CBitstreamTagManager(const CCountedPtr<CCountedObject>& owned = nullptr) : m_owned(owned) {}
    ~CBitstreamTagManager() override = default;

    virtual int GetTimeScaleHz() const = 0;
    virtual bool IsInitialFillContent(const CCountedPtr<CBitstreamTag>&) const { return false; }
    virtual CPlaybackInterval GetTagPlaybackInterval(const CCountedPtr<CBitstreamTag>& tag, const CDuration* duration,
                                                     bool flag) const = 0;
    virtual CTimeStamp GetTagTimestamp(const CCountedPtr<CBitstreamTag>& tag) const = 0;
    virtual void MarkAsFilled(const CCountedPtr<CBitstreamTag>&, const CTimeStamp&) {}
    virtual CCountedPtr<CBitstreamTag> CloneTag(const CCountedPtr<CBitstreamTag>& tag) const = 0;
    virtual CCountedPtr<CBitstreamTag> CloneTag(const CCountedPtr<CBitstreamTag>& tag, const CTimeStamp& stamp,
                                                int unused, bool synthesized) const = 0;

private:
    CCountedPtr<CCountedObject> m_owned;
};

class CBitstreamPTSTagManager : public CBitstreamTagManager {
public:
    explicit CBitstreamPTSTagManager(int timeScaleHz, const CCountedPtr<CCountedObject>& owned = nullptr)
        : CBitstreamTagManager(owned), m_timeScaleHz(timeScaleHz) {}

    int GetTimeScaleHz() const override { return m_timeScaleHz; }
    // Bit 2 of the tag's flags.
    bool IsInitialFillContent(const CCountedPtr<CBitstreamTag>& tag) const override;
    // Sample and presentation interval [PTS, PTS + duration] (the end stays at the start when
    // no duration is given or the PTS is not set), with the DTS and QTS.
    CPlaybackInterval GetTagPlaybackInterval(const CCountedPtr<CBitstreamTag>& tag, const CDuration* duration,
                                             bool flag) const override;
    // (PTS, 0); (-1, 0) for a missing tag.
    CTimeStamp GetTagTimestamp(const CCountedPtr<CBitstreamTag>& tag) const override;
    // An unshifted copy.
    CCountedPtr<CBitstreamTag> CloneTag(const CCountedPtr<CBitstreamTag>& tag) const override;
    // A copy shifted so that its PTS becomes the stamp's whole part (when that is >= 0); null
    // when the shift would make a set time negative.
    CCountedPtr<CBitstreamTag> CloneTag(const CCountedPtr<CBitstreamTag>& tag, const CTimeStamp& stamp, int unused,
                                        bool synthesized) const override;

private:
    int32_t m_timeScaleHz;
};
