/*
 * Reads the time and performs waits on the wall clock or on a simulated one, chosen by an atomic
 * flag. On the simulated clock a wait without an agent returns at once after moving the time
 * forward, so a loop that runs until a deadline still sees time pass. Those amounts are also
 * summed for tests to read.
 */
#include "sockets/time/LXClock.h"

#include "sockets/time/LXClockSimulation.h"
#include "sockets/time/LXTimeStamp.h"

#include "portable-core/time/NplTimeout.h"

#include <atomic>

namespace {

std::atomic<bool> sDriven{false};
std::atomic<int64_t> sDrivenNow{0};
std::atomic<int64_t> sSlept{0};

}  // namespace

int64_t LXClock::NowNanoseconds()
{
    if (sDriven.load(std::memory_order_acquire))
        return sDrivenNow.load(std::memory_order_acquire);
    return NplGetTimeOfDayNanoseconds();
}

bool LXClock::InterruptibleSleep(const LXTimeStamp& deadline, const CCountedPtr<CAbstractControlAgent>& agent,
                                 const LXDuration& longestWait)
{
    // An agent takes precedence even on the driven clock, and its answer is returned unchanged.
    if (agent)
        return agent->Sleep(deadline, longestWait);
    if (!sDriven.load(std::memory_order_acquire))
        return CAbstractControlAgent::UninterruptibleSleep(deadline, longestWait);
    const int64_t wait = CAbstractControlAgent::SleepNanoseconds(deadline, longestWait, NowNanoseconds());
    if (wait <= 0)
        return false;
    // Waits of several threads add up: two of 5 ms move the clock by 10 ms.
    sDrivenNow.fetch_add(wait, std::memory_order_acq_rel);
    sSlept.fetch_add(wait, std::memory_order_acq_rel);
    return true;
}

LXTimeStamp LXTimeStamp::Now()
{
    return {LXClock::NowNanoseconds()};
}

void LXClockSimulation::useDrivenClock(int64_t startTime)
{
    sDrivenNow.store(startTime, std::memory_order_release);
    sSlept.store(0, std::memory_order_release);
    // The flag goes last: a reader whose acquire load sees it set also sees the start time stored
    // before it.
    sDriven.store(true, std::memory_order_release);
}

void LXClockSimulation::useRealClock()
{
    sDriven.store(false, std::memory_order_release);
}

bool LXClockSimulation::isClockDriven()
{
    return sDriven.load(std::memory_order_acquire);
}

void LXClockSimulation::advanceClock(int64_t nanoseconds)
{
    // Not added to sSlept, so that total covers waits alone.
    sDrivenNow.fetch_add(nanoseconds, std::memory_order_acq_rel);
}

int64_t LXClockSimulation::sleptNanoseconds()
{
    return sSlept.load(std::memory_order_acquire);
}
