// The computed presentation time of a stream's frame: a side-band tag holding the computed and
// the adjusted PTS (negative: not set), their time scale and the flags (finalized, synthesized,
// initial-fill content). CBitstreamTagPTS builds on it.
//
// Threads: counted atomically; the fields are not guarded (one thread changes a tag at a time).
#pragma once

#include "sockets/core/Int64.h"
#include "sockets/sideband/CBitstreamTag.h"

class CSizeableHash;

// A time base a tag could refer to. Nothing implements it; tags accept one and drop it.
class CBitstreamTimeBase : public virtual CCountedObject {
public:
    ~CBitstreamTimeBase() override = default;
    virtual Int64 GetTimeScale() const = 0;
    virtual Int64 GetBaseTime() const = 0;
};

struct CTSPlayerComputedPTSWords {
    enum : int64_t { kFinalized = 1, kSynthesized = 2, kInitialFill = 4 };

    Int64 computedPTS = -1;
    Int64 adjustedPTS = -1;
    Int64 timeScale = 0;
    int64_t flags = 0;
    int64_t reserved = 0;

    // Mixes the five words, in order, each as one 64-bit scalar.
    void AddToHash(CSizeableHash& hash) const;
};

class CTSPlayerComputedPTS : public CBitstreamTag {
public:
    CTSPlayerComputedPTS(Int64 computedPTS, Int64 timeScale, const CCountedPtr<CBitstreamTimeBase>& timeBase);
    ~CTSPlayerComputedPTS() override = default;

    // "[" + GetComputedPTSDescription + "]".
    void GetDescription(CRelayBuffer& buffer) const override;

    // A new tag with the same words, one reference held by the caller.
    virtual CCountedPtr<CCountedObject> rc_Dup() const;
    virtual Int64 GetComputedPTS() const { return m_words.computedPTS; }
    // Sets the computed and the adjusted PTS.
    virtual void SetComputedPTS(Int64 value);
    virtual Int64 GetAdjustedPTS() const { return m_words.adjustedPTS; }
    virtual void SetAdjustedPTS(Int64 value) { m_words.adjustedPTS = value; }
    virtual void SetTimestampsAreFinalized() { m_words.flags |= CTSPlayerComputedPTSWords::kFinalized; }
    virtual bool AreTimestampsFinalized() const { return (m_words.flags & CTSPlayerComputedPTSWords::kFinalized) != 0; }
    // Moves every set time by delta and marks them synthesized; false (nothing changed) when a
    // set time would become negative. A delta of 0 changes nothing.
    virtual bool SynthesizeShift(Int64 delta, bool flag);
    // "Comp:5 Adj:5 Scale:90000", then " Fin" and " Synth" for the flags set.
    virtual void GetComputedPTSDescription(CRelayBuffer& buffer, bool flag) const;

    void SetInitialFillContentFlag(bool set);
    void SetTimestampsAreSynthesized(bool set);
    bool AreTimestampsSynthesized() const { return (m_words.flags & CTSPlayerComputedPTSWords::kSynthesized) != 0; }
    bool IsInitialFillContent() const { return (m_words.flags & CTSPlayerComputedPTSWords::kInitialFill) != 0; }
    Int64 GetTimeScale() const { return m_words.timeScale; }
    const CTSPlayerComputedPTSWords& GetComputedPTSWords() const { return m_words; }

protected:
    CTSPlayerComputedPTSWords m_words;
};

// True when tag is set and is a CTSPlayerComputedPTS (or derived from it).
bool IsCTSPlayerComputedPTS(const CCountedPtr<CBitstreamTag>& tag);
