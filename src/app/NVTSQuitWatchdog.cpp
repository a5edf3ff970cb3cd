/*
 * Runs one thread that sleeps on a semaphore and measures how long an armed quit has lasted. Arm
 * and Disarm change flags under mMutex, while ArmFromSignal sets an atomic flag without the lock;
 * each then posts the semaphore so that Watch looks at the state again. Once the held time reaches
 * the limit, Watch logs an error and calls mLeave, which by default ends the process. The thread
 * must be joined before the semaphore goes, so the destructor calls StandDown first.
 */
#include "app/NVTSQuitWatchdog.h"

#include "portable-core/log/DebugPrint.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

NPL_DBG_MODULE("NVTSApplication");

NVTSQuitWatchdog::NVTSQuitWatchdog(std::function<void()> leave) : NVTSQuitWatchdog(Timing{}, std::move(leave))
{
}

NVTSQuitWatchdog::NVTSQuitWatchdog(Timing timing, std::function<void()> leave)
    : mTiming(timing),
      mLeave(leave ? std::move(leave) : [] {
          // _Exit skips static destructors, atexit handlers and the stdio flush, so buffered
          // output is written out here first.
          std::fflush(nullptr);
          std::_Exit(0);
      })
{
    sem_init(&mWake, 0, 0);
}

NVTSQuitWatchdog::~NVTSQuitWatchdog()
{
    StandDown();
    sem_destroy(&mWake);
}

void NVTSQuitWatchdog::StandDown()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mEnding = true;
        mArmed = false;
    }
    sem_post(&mWake);
    if (mThread.joinable())
        mThread.join();
}

NVTSQuitWatchdog& NVTSQuitWatchdog::ForQuitSignals()
{
    // Never destroyed: a signal may come while the process ends, and its thread then still runs.
    static NVTSQuitWatchdog* const watchdog = [] {
        auto* made = new NVTSQuitWatchdog();
        std::lock_guard<std::mutex> lock(made->mMutex);
        made->StartThread();
        return made;
    }();
    return *watchdog;
}

void NVTSQuitWatchdog::StartThread()
{
    if (!mThread.joinable())
        mThread = std::thread([this] { Watch(); });
}

void NVTSQuitWatchdog::Arm()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // A repeated call leaves before mArmedAt is touched, so asking to quit twice cannot
        // stretch the limit.
        if (mArmed)
            return;
        mArmed = true;
        mArmedAt = Clock::now();
        StartThread();
    }
    sem_post(&mWake);
}

void NVTSQuitWatchdog::Disarm()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mArmed = false;
    }
    sem_post(&mWake);
}

void NVTSQuitWatchdog::ArmFromSignal()
{
    // The flag is set before the post, so the woken thread finds it.
    mSignalled.store(true);
    sem_post(&mWake);
}

void NVTSQuitWatchdog::WaitForWake(bool timed)
{
    if (!timed) {
        sem_wait(&mWake);  // an interruption only looks again
        return;
    }
    timespec until{};
    clock_gettime(CLOCK_REALTIME, &until);
    // At 980,000,000 ns with a 50 ms check the sum is 1,030,000,000: one second is carried and
    // 30,000,000 ns stay. sem_timedwait refuses a tv_nsec of a full second or more.
    const long long nanoseconds =
        until.tv_nsec + std::chrono::duration_cast<std::chrono::nanoseconds>(mTiming.check).count();
    until.tv_sec += time_t(nanoseconds / 1000000000);
    until.tv_nsec = long(nanoseconds % 1000000000);
    sem_timedwait(&mWake, &until);
}

void NVTSQuitWatchdog::Watch()
{
    // When the signal's arming was seen (the handler cannot read a clock): the signal's quit is
    // held from then on, and never disarmed.
    bool signalSeen = false;
    Clock::time_point signalledAt;
    for (;;) {
        bool timed = false;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            if (mEnding)
                return;
            if (!signalSeen && mSignalled.load()) {
                signalSeen = true;
                signalledAt = Clock::now();
            }
            if (mArmed || signalSeen) {
                timed = true;
                // The earlier arming counts: armed at 10.0 s and signalled at 10.5 s, a limit of
                // 1.2 s ends at 11.2 s.
                const Clock::time_point since =
                    mArmed && (!signalSeen || mArmedAt < signalledAt) ? mArmedAt : signalledAt;
                const Clock::duration held = Clock::now() - since;
                if (held >= mTiming.limit) {
                    const long long milliseconds =
                        std::chrono::duration_cast<std::chrono::milliseconds>(held).count();
                    NPL_ERR("the quit has not gone through for %lld ms: leaving without the rest of it", milliseconds);
                    mLeave();
                    // Reached only when the leave handed in by a test returns.
                    mArmed = false;
                    mSignalled = false;
                    signalSeen = false;
                    timed = false;
                }
            }
        }
        WaitForWake(timed);
    }
}
