// The presentation-time tag a stream's source attaches to the reads it serves: PTS, DTS, QTS
// (negative: not set), the position, a seed and a sequence number (0: none), on top of the
// computed-PTS words. Tags come from recycled blocks: sources make one per read.
//
// Threads: counted atomically; the fields are not guarded.
#pragma once

#include "portable-core/objects/NplRecycledMemory.h"
#include "sockets/tags/CTSPlayerComputedPTS.h"

struct CBitstreamTagPTSWords {
    Int64 pts = -1;
    Int64 position = 0;
    Int64 dts = -1;
    Int64 qts = -1;
    int32_t seed = 0;
    int32_t sequence = 0;
    int64_t reserved = 0;

    // Mixes the six words, in order (seed and sequence as one word), each as one 64-bit scalar.
    void AddToHash(CSizeableHash& hash) const;
};

class CBitstreamTagPTS : public CTSPlayerComputedPTS {
public:
    CBitstreamTagPTS(Int64 pts, int seed, Int64 position, Int64 dts, Int64 qts, Int64 timeScale,
                     const CCountedPtr<CBitstreamTimeBase>& timeBase);
    ~CBitstreamTagPTS() override = default;
    NPL_RECYCLED_ALLOCATION

    // "[" + GetTagPTSDescription + "]".
    void GetDescription(CRelayBuffer& buffer) const override;
    void SetSeq(int sequence) override { m_pts.sequence = sequence; }
    int GetSeq() const override { return m_pts.sequence; }
    int GetSeed() const override { return m_pts.seed; }
    CCountedPtr<CCountedObject> rc_Dup() const override;
    // As the computed PTS's, over PTS, DTS, computed and adjusted PTS.
    bool SynthesizeShift(Int64 delta, bool flag) override;

    virtual Int64 GetPTS() const { return m_pts.pts; }
    virtual Int64 GetDTS() const { return m_pts.dts; }
    virtual Int64 GetQTS() const { return m_pts.qts; }
    virtual Int64 GetPosition() const { return m_pts.position; }
    // Sets the PTS and the computed and adjusted PTS.
    virtual void OverridePTS(Int64 value);
    virtual void OverrideDTS(Int64 value) { m_pts.dts = value; }
    virtual void OverridePosition(Int64 value) { m_pts.position = value; }
    // "PTS:.. DTS:.. <computed> Pos:.. QTS:.. Seed:..", then " Seq:.." when a sequence is set.
    virtual void GetTagPTSDescription(CRelayBuffer& buffer, bool flag) const;

    const CBitstreamTagPTSWords& GetTagPTSWords() const { return m_pts; }

private:
    CBitstreamTagPTSWords m_pts;
};

// True when tag is set and is a CBitstreamTagPTS (or derived from it).
bool IsCBitstreamTagPTS(const CCountedPtr<CBitstreamTag>& tag);
