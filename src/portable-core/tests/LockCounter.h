// Counts the blocking mutex acquisitions (pthread_mutex_lock and everything built on it, such
// as std::mutex::lock and std::recursive_mutex::lock) made by a thread, and how many of them
// found the mutex held by another thread and waited. Try-locks are not counted: they never wait.
// Link LockCounter.cpp into the test program to use it. Sanitizer builds intercept the lock
// themselves, so there the counter is not available and counts nothing.
#pragma once

class LockCounter {
public:
    LockCounter();
    ~LockCounter();
    LockCounter(const LockCounter&) = delete;
    LockCounter& operator=(const LockCounter&) = delete;

    // Blocking acquisitions by this thread since the counter was opened.
    long count() const;

private:
    long m_start;
};

// For threads a test does not run itself (audio threads): the blocking acquisitions of every
// thread that switched counting on add to process-wide totals.
namespace LockCounting {
bool available();
void countOnThisThread(bool on);
// Blocking acquisitions, and those that had to wait for another thread.
long total();
long waited();
void resetTotal();
// Only acquisitions of this mutex (a pthread_mutex_t*, as native_handle() gives it) add to the
// totals; null counts every mutex again.
void watchOnly(const void* mutex);
} // namespace LockCounting
