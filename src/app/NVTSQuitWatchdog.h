// Keeps a quit from waiting for ever on a render stuck inside an effect. Stopping the audio
// waits for the audio threads (and for the locks they hold), and a thread inside an effect that
// never returns never comes back: the quit would hang. The quit saves first, then arms this
// watchdog and stops the audio; the watchdog leaves the process with _Exit once the quit has
// been held for its grace with a render found hung, or for its limit whatever holds it.
// A quit signal reaches the quit through the event loop, which a GUI thread waiting for a stuck
// render never runs again: the signal handler arms the process's signal watchdog itself
// (ForQuitSignals), which judges the held quit the same way.
// Threads: Arm and Disarm on the GUI thread, ArmFromSignal in a signal handler; the watchdog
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
    // A render inside an effect this long is taken for stuck: the longest graph cycle (8192
    // frames at 44.1 kHz) lasts 186 ms, and the guard marks a hang only after seconds.
    static constexpr std::chrono::milliseconds kStuckAfter{500};
    // Whether a render is stuck in an effect now: found hung by the guard, or inside for
    // kStuckAfter already.
    static bool RenderStuck();
    struct Timing {
        // A quit held this long while a render is stuck in an effect leaves (a render is
        // taken for stuck kStuckAfter after it went in); past the grace the quit's own path has
        // had its turn to reach its end.
        Clock::duration stuckGrace = std::chrono::milliseconds(1200);
        // A quit held this long leaves whatever holds it (a render stuck where no guard watches).
        Clock::duration limit = std::chrono::seconds(20);
        // How often a held quit looks again.
        Clock::duration check = std::chrono::milliseconds(50);
    };
    // renderStuck: whether a render is stuck inside an effect now; leave: ends the process
    // (tests hand their own). The defaults ask the effect guard and call _Exit(0).
    explicit NVTSQuitWatchdog(std::function<bool()> renderStuck = {}, std::function<void()> leave = {});
    NVTSQuitWatchdog(Timing timing, std::function<bool()> renderStuck, std::function<void()> leave);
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

private:
    void StartThread();  // under mMutex
    void Watch();
    // Until woken (Arm, Disarm, a signal, the end) or, when timed, for the check's time.
    void WaitForWake(bool timed);

    const Timing mTiming;
    const std::function<bool()> mRenderStuck;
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
