/*
 * Keeps the computed and adjusted PTS, the time scale and the flag bits in one block of words,
 * which hashing, copying and describing all work from. Setting the computed PTS also resets the
 * adjusted one, while SynthesizeShift moves each by the same delta and keeps their distance.
 */
#include "sockets/tags/CTSPlayerComputedPTS.h"

#include "portable-core/relay/CRelayBuffer.h"
#include "portable-core/runtime/CSizeableHash.h"

void CTSPlayerComputedPTSWords::AddToHash(CSizeableHash& hash) const
{
    for (int64_t word : {computedPTS, adjustedPTS, timeScale, flags, reserved})
        hash.AddScalar(static_cast<uint64_t>(word));
}

CTSPlayerComputedPTS::CTSPlayerComputedPTS(Int64 computedPTS, Int64 timeScale, const CCountedPtr<CBitstreamTimeBase>&)
{
    m_words.computedPTS = computedPTS;
    m_words.adjustedPTS = computedPTS;
    m_words.timeScale = timeScale;
}

CCountedPtr<CCountedObject> CTSPlayerComputedPTS::rc_Dup() const
{
    // The arguments are placeholders; the assignment replaces every word, flags included.
    auto* copy = new CTSPlayerComputedPTS(0, 0, nullptr);
    copy->m_words = m_words;
    return CCountedPtr<CCountedObject>(copy);
}

void CTSPlayerComputedPTS::SetComputedPTS(Int64 value)
{
    m_words.computedPTS = value;
    // This discards an earlier adjustment, so a differing adjusted PTS has to be set after this
    // call.
    m_words.adjustedPTS = value;
}

bool CTSPlayerComputedPTS::SynthesizeShift(Int64 delta, bool)
{
    Int64& computed = m_words.computedPTS;
    Int64& adjusted = m_words.adjustedPTS;
    // Both times are checked before either moves. Computed 100 and adjusted 30 with delta -50
    // returns false, because 30 would become -20. A negative time counts as unset and cannot block
    // the shift.
    if ((computed >= 0 && computed + delta < 0) || (adjusted >= 0 && adjusted + delta < 0))
        return false;
    // Returning here keeps a zero shift from setting the synthesized flag.
    if (delta == 0)
        return true;
    m_words.flags |= CTSPlayerComputedPTSWords::kSynthesized;
    if (computed >= 0)
        computed += delta;
    if (adjusted >= 0)
        adjusted += delta;
    return true;
}

void CTSPlayerComputedPTS::GetComputedPTSDescription(CRelayBuffer& buffer, bool) const
{
    buffer.Add(64, "Comp:%lld", static_cast<long long>(m_words.computedPTS));
    buffer.Add(64, " Adj:%lld", static_cast<long long>(m_words.adjustedPTS));
    buffer.Add(64, " Scale:%lld", static_cast<long long>(m_words.timeScale));
    if ((m_words.flags & CTSPlayerComputedPTSWords::kFinalized) != 0)
        buffer.AddString(" Fin");
    if ((m_words.flags & CTSPlayerComputedPTSWords::kSynthesized) != 0)
        buffer.AddString(" Synth");
}

void CTSPlayerComputedPTS::GetDescription(CRelayBuffer& buffer) const
{
    buffer.AddString("[");
    GetComputedPTSDescription(buffer, true);
    buffer.AddString("]");
}

void CTSPlayerComputedPTS::SetInitialFillContentFlag(bool set)
{
    // Clearing masks out one bit only, so the finalized and synthesized flags survive.
    if (set)
        m_words.flags |= CTSPlayerComputedPTSWords::kInitialFill;
    else
        m_words.flags &= ~int64_t{CTSPlayerComputedPTSWords::kInitialFill};
}

void CTSPlayerComputedPTS::SetTimestampsAreSynthesized(bool set)
{
    if (set)
        m_words.flags |= CTSPlayerComputedPTSWords::kSynthesized;
    else
        m_words.flags &= ~int64_t{CTSPlayerComputedPTSWords::kSynthesized};
}

bool IsCTSPlayerComputedPTS(const CCountedPtr<CBitstreamTag>& tag)
{
    return dynamic_cast<const CTSPlayerComputedPTS*>(tag.get()) != nullptr;
}
