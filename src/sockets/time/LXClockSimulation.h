// Test control of the streaming layers' clock (LXClock.h). Product code never includes it.
//
// Threads: any thread; the driven time is one atomic.
#pragma once

#include <cstdint>

namespace LXClockSimulation {

// Switches to a driven clock starting at startTime (nanoseconds since 1970). It moves only
// through advanceClock and through waits, which advance it by the time they would sleep.
void useDrivenClock(int64_t startTime = 1'700'000'000'000'000'000LL);
// Back to the wall clock.
void useRealClock();
bool isClockDriven();
void advanceClock(int64_t nanoseconds);
// Nanoseconds that waits have slept on the driven clock since useDrivenClock.
int64_t sleptNanoseconds();

// Drives the clock for the lifetime of a test scope.
class StDrivenClock {
public:
    explicit StDrivenClock(int64_t startTime = 1'700'000'000'000'000'000LL) { useDrivenClock(startTime); }
    ~StDrivenClock() { useRealClock(); }
    StDrivenClock(const StDrivenClock&) = delete;
    StDrivenClock& operator=(const StDrivenClock&) = delete;
};

}  // namespace LXClockSimulation
