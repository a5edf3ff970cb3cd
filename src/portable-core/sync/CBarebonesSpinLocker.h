// A lock that is one 32-bit word (0 free, 1 held), taken by compare-and-swap with a graded
// back-off: pause, then yield, then sleep 1 us. No owner, not recursive, no kernel object, no
// destructor needed, so a word may live in static storage and be used before constructors run.
//
// Threads: any thread may lock or unlock a word. A holder object belongs to one thread.
#pragma once

#include <cstdint>

using BarebonesSpinWord = volatile int32_t;

class CBarebonesSpinLocker {
public:
    // With lockNow the word is acquired, waiting as long as needed. A null word behaves as an
    // always-available lock.
    explicit CBarebonesSpinLocker(BarebonesSpinWord* word, bool lockNow = true);
    ~CBarebonesSpinLocker();
    CBarebonesSpinLocker(const CBarebonesSpinLocker&) = delete;
    CBarebonesSpinLocker& operator=(const CBarebonesSpinLocker&) = delete;

    // true when owned afterwards; a failed try (wait false) leaves it not owned.
    bool Reacquire(bool wait);
    // false when the word was not 1 (the holder then still counts as owned).
    bool Release();
    bool IsOwned() const { return m_owned; }

    static void RawInit(BarebonesSpinWord* word);
    static bool RawLock(BarebonesSpinWord* word, bool wait);
    // false when the word was not 1.
    static bool RawUnlock(BarebonesSpinWord* word);
    static void RawDeinit(BarebonesSpinWord* word);

    // Acquires with the back-off, however long it takes.
    static void LockWithBackoff(BarebonesSpinWord* word);

private:
    BarebonesSpinWord* m_word;
    bool m_owned;
};
