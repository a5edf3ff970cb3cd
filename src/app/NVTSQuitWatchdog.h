// Keeps a quit from being held for long: the quit saves first (the effect hosts' states
// collected within a short limit), then arms this watchdog and stops the audio; the watchdog
// leaves the process with _Exit once the quit has been held for its limit, whatever holds it.
// Nothing of the quit waits on an effect's code (effects run in hosts of their own), so a quit
// that reaches its limit is held by something else.
// A quit signal reaches the quit through the event loop; the signal handler arms the process's
// signal watchdog itself (ForQuitSignals), which judges the held quit the same way.
// Threads: Arm, Disarm and StandDown on the GUI thread, ArmFromSignal in a signal handler; the watchdog
// waits on a thread of its own.
#pragma once

#include <chrono>
#include <atomic>
#include <functional>
#include <mutex>
#include <semaphore.h>
#include <thread>

class NVTSQuitWatchdog {
public:
    using Clock = std::chrono::steady_clock;
    struct Timing {
        // A quit held this long leaves whatever holds it: the configuration is saved before the
        // watchdog is armed, and effects' code runs in hosts the quit never waits for, so every
        // quit ends within 2 s.
        Clock::duration limit = std::chrono::milliseconds(1200);
        // How often a held quit looks again.
        Clock::duration check = std::chrono::milliseconds(50);
    };
    // leave: ends the process (tests hand their own); the default calls _Exit(0).
    explicit NVTSQuitWatchdog(std::function<void()> leave = {});
    NVTSQuitWatchdog(Timing timing, std::function<void()> leave);
    ~NVTSQuitWatchdog();
    NVTSQuitWatchdog(const NVTSQuitWatchdog&) = delete;
    NVTSQuitWatchdog& operator=(const NVTSQuitWatchdog&) = delete;

    // The quit starts (again: the first arming's time counts).
    void Arm();
    // What was guarded went through.
    void Disarm();

    // The watchdog of the quit signals: its thread runs from the first call (make it before the
    // handlers are installed); it is never destroyed, and a signal's arming never disarmed (the
    // quit it asks for ends the process).
    static NVTSQuitWatchdog& ForQuitSignals();
    // Async-signal-safe (an atomic and a semaphore): arms the watchdog, whose thread must run
    // already (ForQuitSignals; Arm starts it too).
    void ArmFromSignal();
    // The quit went through (main is returning): the process's own exit (static destructors, the
    // log's teardown, atexit handlers) is no longer judged, and the thread ends. A later signal's
    // arming changes nothing.
    void StandDown();

private:
    void StartThread();  // under mMutex
    void Watch();
    // Until woken (Arm, Disarm, a signal, the end) or, when timed, for the check's time.
    void WaitForWake(bool timed);

    const Timing mTiming;
    const std::function<void()> mLeave;
    std::mutex mMutex;
    sem_t mWake;
    std::atomic<bool> mSignalled{false};
    static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");
    bool mArmed = false;
    bool mEnding = false;
    Clock::time_point mArmedAt;
    std::thread mThread;
};
