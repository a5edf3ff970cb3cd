/*
 * Keeps a running balance and a pool of marker credits, and moves credits out of both as the
 * output marker catches up with the input marker. Both markers go through the same one-time set
 * and afterwards only rise. Steps are atomic one by one, not as a group, so a reader can see a
 * state between two of them.
 */
#include "sockets/balance/CAtomicBalanceAccount.h"

#include "portable-core/relay/CRelayBuffer.h"
#include "portable-core/runtime/USRRuntime.h"

#include <algorithm>

bool CAtomicBalanceAccount::SetMarkerOnce(std::atomic<int32_t>& state, std::atomic<int32_t>& value, int marker)
{
    for (;;) {
        int32_t expected = 0;
        if (state.load() == 2)
            return false;
        // The winner stores the marker before publishing state 2, so whoever sees 2 can read a set
        // value. Losers sleep while the state is 1, then return false.
        if (state.compare_exchange_strong(expected, 1)) {
            value.store(marker);
            std::atomic_thread_fence(std::memory_order_seq_cst);
            state.store(2);
            return true;
        }
        if (expected == 2)
            return false;
        USRSleep(1);
    }
}

void CAtomicBalanceAccount::RaiseMarker(std::atomic<int32_t>& value, int marker)
{
    // A failed exchange reloads current, so the loop ends once the stored marker is at least as
    // high; a lower marker changes nothing.
    int32_t current = value.load();
    while (marker > current && !value.compare_exchange_weak(current, marker)) {
    }
}

void CAtomicBalanceAccount::BeginSteps(int marker, int credit)
{
    if (!SetMarkerOnce(m_inputState, m_inputMarker, marker))
        RaiseMarker(m_inputMarker, marker);
    if (credit > 0) {
        m_balance.fetch_add(credit);
        m_markerCredits.fetch_add(credit);
    }
    m_beginCalls.fetch_add(1);
}

void CAtomicBalanceAccount::BeginMarker(int marker, int credit)
{
    BeginSteps(marker, credit);
}

int CAtomicBalanceAccount::EndMarker(int marker)
{
    if (m_outputState.load() != 2) {
        // The first marker out only sets the baseline: an advance of 0 debits nothing. If another
        // thread sets it first, control falls through to the ordinary path.
        const int in = m_inputState.load() == 2 ? m_inputMarker.load() : marker;
        if (SetMarkerOnce(m_outputState, m_outputMarker, marker)) {
            m_endCalls.fetch_add(1);
            return MarkerDebit(0, in - marker);
        }
    }
    int32_t in = m_inputMarker.load();
    int32_t out = m_outputMarker.load();
    int32_t advance = marker - out;
    // A successful exchange leaves the previous output marker in out, which gives the span below.
    // A marker at or behind it debits nothing but still counts as an end call.
    while (advance > 0 && !m_outputMarker.compare_exchange_weak(out, marker)) {
        in = m_inputMarker.load();
        advance = marker - out;
    }
    m_endCalls.fetch_add(1);
    return advance > 0 ? MarkerDebit(advance, in - out) : 0;
}

int CAtomicBalanceAccount::MarkerDebit(int advance, int span)
{
    // A span of zero or less forces advance to zero or less, so the division below never sees a
    // zero divisor.
    advance = std::min(advance, span);
    if (advance <= 0)
        return 0;
    int32_t credits = m_markerCredits.load();
    int32_t take = 0;
    for (;;) {
        // With 100 credits, output 10 and input 20, marker 15 takes 100 x 5 / 10 = 50; marker 20
        // then takes the other 50 x 5 / 5. The 64-bit product avoids overflow, and the rounded-off
        // part stays in the pool.
        take = std::min(static_cast<int32_t>(static_cast<int64_t>(credits) * advance / span), credits);
        if (take < 0) {
            take = 0;
            break;
        }
        if (m_markerCredits.compare_exchange_weak(credits, credits - take))
            break;
    }
    m_balance.fetch_sub(take);
    return take;
}

void CAtomicBalanceAccount::GetDescription(CRelayBuffer& buffer) const
{
    buffer.AddString("[");
    GetBalanceAccountDescription(buffer);
    buffer.AddString("]");
}

void CAtomicBalanceAccount::GetBalanceAccountDescription(CRelayBuffer& buffer) const
{
    buffer.Add(24, "Balance:%d", m_balance.load());
    if (m_inputState.load() == 2)
        buffer.Add(32, " InputMarker:%d", m_inputMarker.load());
    else
        buffer.AddString(" InputUninited");
    if (m_outputState.load() == 2)
        buffer.Add(32, " OutputMarker:%d", m_outputMarker.load());
    else
        buffer.AddString(" OutputUninited");
    buffer.Add(96, " MarkerCredits:%d BeginCalls:%d EndCalls:%d", m_markerCredits.load(), m_beginCalls.load(),
               m_endCalls.load());
}
