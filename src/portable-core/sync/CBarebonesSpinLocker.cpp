/*
 * Moves a lock word between 0 and 1 by compare-and-swap. The static functions act on a bare word,
 * while a holder object adds m_owned, which tells its destructor whether there is something to
 * give back. A blocking request tries the swap once and enters the back-off loop only when that
 * fails; a try returns the result of its single swap.
 */
#include "portable-core/sync/CBarebonesSpinLocker.h"

#include "portable-core/system/ProcessorDetection.h"

#include <sched.h>

#include <ctime>

namespace {

// expected is a by-value copy, so what the builtin writes back on failure is dropped and a retry
// compares with the caller's constant again.
inline bool CompareAndSwap(BarebonesSpinWord* word, int32_t expected, int32_t desired)
{
    return __atomic_compare_exchange_n(const_cast<int32_t*>(word), &expected, desired, false, __ATOMIC_SEQ_CST,
                                       __ATOMIC_SEQ_CST);
}

// The sequentially consistent compare-and-swap is itself the full barrier on each side (a locked
// instruction on x86-64); separate fences would only add cost.
inline void FullBarrier() {}

// The same stages and constants as USRSpinOrYield, inlined so the pause stage makes no call.
inline void BackOff(int attempt, int cpus)
{
    // With 4 CPUs attempts 0 to 5 pause, 6 to 19 yield and later ones sleep. With 1 CPU the pause
    // stage is skipped, as the holder can't run while this thread spins.
    if (cpus >= 2 && attempt < cpus + 2) {
        __builtin_ia32_pause();
    } else if (attempt < (2 * cpus + 4 > 20 ? 2 * cpus + 4 : 20)) {
        ::sched_yield();
    } else {
        timespec oneMicrosecond{0, 1000};
        ::nanosleep(&oneMicrosecond, nullptr);
    }
}

}  // namespace

void CBarebonesSpinLocker::LockWithBackoff(BarebonesSpinWord* word)
{
    FullBarrier();
    if (!CompareAndSwap(word, 0, 1)) {
        const int32_t detected = __UP_StaticVars.cpuCount;
        const int cpus = detected > 0 ? detected : 1;
        for (int attempt = 0;; ++attempt) {
            BackOff(attempt, cpus);
            // Read before swapping so waiters do not bounce the cache line with failed writes.
            if (__atomic_load_n(word, __ATOMIC_RELAXED) == 0 && CompareAndSwap(word, 0, 1))
                break;
        }
    }
    FullBarrier();
}

void CBarebonesSpinLocker::RawInit(BarebonesSpinWord* word)
{
    if (word != nullptr)
        *word = 0;
}

bool CBarebonesSpinLocker::RawLock(BarebonesSpinWord* word, bool wait)
{
    if (word == nullptr)
        return true;
    if (wait) {
        LockWithBackoff(word);
        return true;
    }
    FullBarrier();
    const bool taken = CompareAndSwap(word, 0, 1);
    FullBarrier();
    return taken;
}

bool CBarebonesSpinLocker::RawUnlock(BarebonesSpinWord* word)
{
    if (word == nullptr)
        return true;
    FullBarrier();
    if (!CompareAndSwap(word, 1, 0))
        return false;
    FullBarrier();
    return true;
}

void CBarebonesSpinLocker::RawDeinit(BarebonesSpinWord*) {}

CBarebonesSpinLocker::CBarebonesSpinLocker(BarebonesSpinWord* word, bool lockNow) : m_word(word), m_owned(false)
{
    if (lockNow) {
        if (word != nullptr)
            LockWithBackoff(word);
        // A null word counts as owned too; the destructor and Release test for null before
        // touching it.
        m_owned = true;
    }
}

CBarebonesSpinLocker::~CBarebonesSpinLocker()
{
    if (m_owned && m_word != nullptr)
        RawUnlock(m_word);
}

bool CBarebonesSpinLocker::Reacquire(bool wait)
{
    if (m_owned)
        return true;
    if (!RawLock(m_word, wait))
        return false;
    m_owned = true;
    return true;
}

bool CBarebonesSpinLocker::Release()
{
    if (!m_owned)
        return true;
    if (m_word == nullptr) {
        m_owned = false;
        return true;
    }
    // On failure m_owned stays true, so the destructor tries the unlock once more.
    if (!RawUnlock(m_word))
        return false;
    m_owned = false;
    return true;
}
