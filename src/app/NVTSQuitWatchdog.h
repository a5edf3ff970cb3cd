// Keeps a quit from waiting for ever on a render stuck inside an effect. Stopping the audio
// waits for the audio threads (and for the locks they hold), and a thread inside an effect that
// never returns never comes back: the quit would hang. The quit saves first, then arms this
// watchdog and stops the audio; the watchdog leaves the process with _Exit once the quit has
// been held for its grace with a render found hung, or for its limit whatever holds it.
// Threads: Arm and Disarm on the GUI thread; the watchdog waits on a thread of its own.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class NVTSQuitWatchdog {
public:
    using Clock = std::chrono::steady_clock;
    struct Timing {
        // A quit held this long while a render is stuck in an effect leaves. The guard finds a
        // stuck render within about half a second of its start; past the grace the quit's own
        // path has had its turn to reach its end.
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

private:
    void Watch();

    const Timing mTiming;
    const std::function<bool()> mRenderStuck;
    const std::function<void()> mLeave;
    std::mutex mMutex;
    std::condition_variable mWake;
    bool mArmed = false;
    bool mEnding = false;
    Clock::time_point mArmedAt;
    std::thread mThread;
};
