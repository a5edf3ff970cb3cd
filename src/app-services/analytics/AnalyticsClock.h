// The clocks and the one wait of the analytics client, replaceable so tests drive time.
// Threads: any.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace analytics {

class Clock {
public:
    virtual ~Clock() = default;
    // Steady clock, nanoseconds.
    virtual int64_t steady_ns() const;
    // System clock, milliseconds since the Unix epoch (rounded toward zero).
    virtual int64_t system_ms() const;
    // Waits on cv (lock held by the caller) until notified or the steady deadline; may return
    // early, callers look at their state again.
    virtual void wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, int64_t deadline_ns);

    // The process's real clocks.
    static std::shared_ptr<Clock> system();
};

}  // namespace analytics
