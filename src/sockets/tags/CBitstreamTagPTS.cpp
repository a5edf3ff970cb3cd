/*
 * Adds the stream's own times, position, seed and sequence to the computed-PTS words of the base
 * class. The two word blocks hold the PTS side by side, so the constructor, OverridePTS and
 * SynthesizeShift update both. Copies take both blocks whole.
 */
#include "sockets/tags/CBitstreamTagPTS.h"

#include "portable-core/relay/CRelayBuffer.h"
#include "portable-core/runtime/CSizeableHash.h"

void CBitstreamTagPTSWords::AddToHash(CSizeableHash& hash) const
{
    // The seed passes through uint32_t so that a negative one does not sign-extend over the
    // sequence: seed -1 with sequence 1 gives 0x00000001FFFFFFFF.
    const uint64_t seedAndSequence =
        static_cast<uint32_t>(seed) | (static_cast<uint64_t>(static_cast<uint32_t>(sequence)) << 32);
    for (uint64_t word : {static_cast<uint64_t>(pts), static_cast<uint64_t>(position), static_cast<uint64_t>(dts),
                          static_cast<uint64_t>(qts), seedAndSequence, static_cast<uint64_t>(reserved)})
        hash.AddScalar(word);
}

CBitstreamTagPTS::CBitstreamTagPTS(Int64 pts, int seed, Int64 position, Int64 dts, Int64 qts, Int64 timeScale,
                                   const CCountedPtr<CBitstreamTimeBase>& timeBase)
    : CTSPlayerComputedPTS(pts, timeScale, timeBase)
{
    m_pts.pts = pts;
    m_pts.seed = seed;
    m_pts.position = position;
    m_pts.dts = dts;
    m_pts.qts = qts;
}

CCountedPtr<CCountedObject> CBitstreamTagPTS::rc_Dup() const
{
    // The zeros are placeholders. Copying both blocks also carries the flags and the sequence,
    // which the constructor does not take.
    auto* copy = new CBitstreamTagPTS(0, 0, 0, 0, 0, 0, nullptr);
    copy->m_words = m_words;
    copy->m_pts = m_pts;
    return CCountedPtr<CCountedObject>(copy);
}

bool CBitstreamTagPTS::SynthesizeShift(Int64 delta, bool)
{
    // All four times are tested before one is changed, so a refusal leaves no half-shifted tag:
    // with PTS 100 and DTS 40, a delta of -50 fails on the DTS and the PTS stays 100. The QTS is
    // not part of the shift.
    Int64* times[] = {&m_pts.pts, &m_pts.dts, &m_words.computedPTS, &m_words.adjustedPTS};
    for (Int64* t : times)
        if (*t >= 0 && *t + delta < 0)
            return false;
    if (delta == 0)
        return true;
    m_words.flags |= CTSPlayerComputedPTSWords::kSynthesized;
    for (Int64* t : times)
        if (*t >= 0)
            *t += delta;
    return true;
}

void CBitstreamTagPTS::OverridePTS(Int64 value)
{
    m_pts.pts = value;
    SetComputedPTS(value);
    SetAdjustedPTS(value);
}

void CBitstreamTagPTS::GetTagPTSDescription(CRelayBuffer& buffer, bool flag) const
{
    buffer.Add(64, "PTS:%lld", static_cast<long long>(m_pts.pts));
    buffer.Add(64, " DTS:%lld", static_cast<long long>(m_pts.dts));
    buffer.AddString(" ");
    GetComputedPTSDescription(buffer, flag);
    buffer.Add(64, " Pos:%lld", static_cast<long long>(m_pts.position));
    buffer.Add(64, " QTS:%lld", static_cast<long long>(m_pts.qts));
    buffer.Add(32, " Seed:%d", m_pts.seed);
    if (m_pts.sequence != 0)
        buffer.Add(32, " Seq:%d", m_pts.sequence);
}

void CBitstreamTagPTS::GetDescription(CRelayBuffer& buffer) const
{
    buffer.AddString("[");
    GetTagPTSDescription(buffer, true);
    buffer.AddString("]");
}

bool IsCBitstreamTagPTS(const CCountedPtr<CBitstreamTag>& tag)
{
    return dynamic_cast<const CBitstreamTagPTS*>(tag.get()) != nullptr;
}
