// Wait and signal on top of a spin-lock word, without a kernel object: a waiter polls for a
// pending signal, sleeping at most 1 ms between looks.
//
// Threads: Wait is called by a thread that holds the word; Signal and Broadcast from any thread.
#pragma once

#include "portable-core/sync/CBarebonesSpinLocker.h"
#include "portable-core/time/NplTimeout.h"

#include <cstdint>

class CBarebonesSpinCondition {
public:
    CBarebonesSpinCondition() = default;
    CBarebonesSpinCondition(const CBarebonesSpinCondition&) = delete;
    CBarebonesSpinCondition& operator=(const CBarebonesSpinCondition&) = delete;

    // Releases the held word, waits for a signal at most timeout (a sum of requested sleeps, not a
    // clock reading), re-acquires the word. true when a signal was taken. A timeout of 0 or less
    // only takes an already pending signal. A signal left pending by a waiter that timed out is
    // taken by the next wait (a wake-up the caller's predicate loop absorbs).
    bool Wait(BarebonesSpinWord* word, NplRelativeTimeout timeout);
    // One pending signal for a waiter that has none.
    void Signal();
    // One pending signal for every current waiter.
    void Broadcast();

    int32_t Waiters() const { return __atomic_load_n(&m_waiters, __ATOMIC_SEQ_CST); }
    int32_t PendingSignals() const { return __atomic_load_n(&m_signals, __ATOMIC_SEQ_CST); }

private:
    int32_t m_waiters = 0;
    int32_t m_signals = 0;
};
