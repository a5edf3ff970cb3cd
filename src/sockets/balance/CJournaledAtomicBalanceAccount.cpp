/*
 * Appends an entry for each begun marker while journaling and, when a marker comes out, removes
 * the entries up to and including it. The debit still goes through the base MarkerDebit, with
 * credit sums in place of marker distances. Once journaling is off, both calls go straight to the
 * base and the entries are no longer touched.
 */
#include "sockets/balance/CJournaledAtomicBalanceAccount.h"

#include "portable-core/relay/CRelayBuffer.h"
#include "portable-core/relay/CRelayLogger.h"

#include <cstdlib>
#include <cstring>

CJournaledAtomicBalanceAccount::~CJournaledAtomicBalanceAccount()
{
    std::free(m_entries);
}

void CJournaledAtomicBalanceAccount::BeginMarker(int marker, int credit)
{
    if (m_journalingOff.load()) {
        CAtomicBalanceAccount::BeginMarker(marker, credit);
        return;
    }
    CBarebonesSpinLocker lock(&m_lock);
    BeginSteps(marker, credit);
    if (m_count == m_capacity) {
        // Capacity goes 0, 16, 32 and so on. A failed realloc leaves the old block valid, so
        // m_entries is replaced only on success.
        const int32_t capacity = m_count * 2 < 16 ? 16 : m_count * 2;
        auto* grown = static_cast<Entry*>(std::realloc(m_entries, sizeof(Entry) * static_cast<size_t>(capacity)));
        if (grown == nullptr)
            return;
        m_entries = grown;
        m_capacity = capacity;
    }
    m_entries[m_count++] = Entry{marker, credit};
}

int CJournaledAtomicBalanceAccount::EndMarker(int marker)
{
    if (m_journalingOff.load())
        return CAtomicBalanceAccount::EndMarker(marker);
    CBarebonesSpinLocker lock(&m_lock);
    int32_t sum = 0;
    int32_t total = 0;
    int32_t found = -1;
    // The sum stops at the first entry with this marker, while the total covers the whole journal.
    // With 1/10, 2/20, 3/30 and 60 credits, marker 2 gives 30 of 60, debits 30 and leaves 3/30.
    for (int32_t i = 0; i < m_count; ++i) {
        total += m_entries[i].credit;
        if (found < 0) {
            sum += m_entries[i].credit;
            if (m_entries[i].marker == marker)
                found = i;
        }
    }
    if (found >= 0) {
        std::memmove(m_entries, m_entries + found + 1, sizeof(Entry) * static_cast<size_t>(m_count - found - 1));
        m_count -= found + 1;
        m_outputMarker.store(marker);
        // State 2 is set here as well, so that the base EndMarker, if it takes over later,
        // measures its advance from this marker.
        m_outputState.store(2);
        m_endCalls.fetch_add(1);
        return MarkerDebit(sum, total);
    }
    CRelayBuffer text;
    text.Add(96, "CJournaledAtomicBalanceAccount: Could not find marker %d, resulting state = ", marker);
    int result = 0;
    // A marker that comes out before any begin is only recorded: it debits nothing and journaling
    // stays on.
    if (m_beginCalls.load() < 1) {
        m_outputMarker.store(marker);
        m_outputState.store(2);
        m_endCalls.fetch_add(1);
    } else {
        m_journalingOff.store(true);
        result = CAtomicBalanceAccount::EndMarker(marker);
    }
    // GetDescription reaches the override below, which takes m_lock itself, so the lock must be
    // released first.
    lock.Release();
    GetDescription(text);
    text.AddString(".");
    RelayLogBuffer(GetGlobalRelayLogger(), "virtual int CJournaledAtomicBalanceAccount::EndMarker(int)",
                   kRelayLogError, text);
    return result;
}

void CJournaledAtomicBalanceAccount::GetBalanceAccountDescription(CRelayBuffer& buffer) const
{
    buffer.AddString(m_journalingOff.load() ? "Journaling:false " : "Journaling:true ");
    CAtomicBalanceAccount::GetBalanceAccountDescription(buffer);
    buffer.AddString(" Entries:[");
    CBarebonesSpinLocker lock(&m_lock);
    for (int32_t i = 0; i < m_count; ++i) {
        if (i > 0)
            buffer.AddString(", ");
        if (m_entries[i].credit != 1)
            buffer.Add(32, "%d/%d", m_entries[i].marker, m_entries[i].credit);
        else
            buffer.Add(16, "%d", m_entries[i].marker);
    }
    buffer.AddString("]");
}
