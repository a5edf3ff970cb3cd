/*
 * Reads the standard steady and system clocks and waits on a condition variable against the steady
 * one.
 */
#include "app-services/analytics/AnalyticsClock.h"

#include <chrono>

namespace analytics {

int64_t Clock::steady_ns() const
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int64_t Clock::system_ms() const
{
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    // Integer division drops the fraction: 1999 microseconds give 1 millisecond.
    return us / 1000;
}

void Clock::wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, int64_t deadline_ns)
{
    // The deadline must be built from steady_ns(), which counts from the same epoch; a system_ms()
    // value would not fit.
    cv.wait_until(lock, std::chrono::steady_clock::time_point(std::chrono::nanoseconds(deadline_ns)));
}

std::shared_ptr<Clock> Clock::system()
{
    static const std::shared_ptr<Clock> clock = std::make_shared<Clock>();
    return clock;
}

}  // namespace analytics
