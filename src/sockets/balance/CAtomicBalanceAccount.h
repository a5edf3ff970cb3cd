// How much data is in flight between two points of a chain: the input side credits amounts
// tagged with rising markers, the output side reports the markers it reached, and the credits
// are debited in proportion to how far the output marker moved toward the input marker.
//
// Threads: BeginMarker on one thread and EndMarker on another may run together; every counter
// is atomic. The description may be asked for from any thread.
#pragma once

#include "portable-core/objects/CCountedObject.h"

#include <atomic>
#include <cstdint>

class CRelayBuffer;

class CAtomicBalanceAccount : public virtual CCountedObject {
public:
    CAtomicBalanceAccount() = default;
    ~CAtomicBalanceAccount() override = default;

    // Data tagged marker worth credit (counted only when positive) has gone in.
    virtual void BeginMarker(int marker, int credit);
    // Data up to marker has come out; returns the amount debited.
    virtual int EndMarker(int marker);
    // "[" + GetBalanceAccountDescription + "]".
    virtual void GetDescription(CRelayBuffer& buffer) const;
    // "Balance:0 InputMarker:10 OutputUninited MarkerCredits:0 BeginCalls:1 EndCalls:0".
    virtual void GetBalanceAccountDescription(CRelayBuffer& buffer) const;
    // Debits credits x advance / span (advance capped at span); returns the amount.
    virtual int MarkerDebit(int advance, int span);

    // What the meter sockets add per frame and side band.
    void AddToBalance(int amount) { m_balance.fetch_add(amount); }
    int GetBalance() const { return m_balance.load(); }
    int GetMarkerCredits() const { return m_markerCredits.load(); }
    int GetOutputMarker() const { return m_outputMarker.load(); }
    int GetInputMarker() const { return m_inputMarker.load(); }
    int GetBeginCalls() const { return m_beginCalls.load(); }
    int GetEndCalls() const { return m_endCalls.load(); }

protected:
    // The first-time protocol: 0 unset, 1 being set, 2 set. True when this caller set it.
    static bool SetMarkerOnce(std::atomic<int32_t>& state, std::atomic<int32_t>& value, int marker);
    static void RaiseMarker(std::atomic<int32_t>& value, int marker);
    void BeginSteps(int marker, int credit);

    std::atomic<int32_t> m_balance{0};
    std::atomic<int32_t> m_markerCredits{0};
    std::atomic<int32_t> m_inputState{0};
    std::atomic<int32_t> m_inputMarker{0};
    std::atomic<int32_t> m_outputState{0};
    std::atomic<int32_t> m_outputMarker{0};
    std::atomic<int32_t> m_beginCalls{0};
    std::atomic<int32_t> m_endCalls{0};
};
