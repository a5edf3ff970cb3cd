// A point in time of the streaming layers: signed 64-bit nanoseconds since 1970-01-01 00:00 UTC
// on the wall clock of NplGetTimeOfDayNanoseconds. The largest value means forever (no
// deadline at all), the smallest never (a deadline that has already passed).
//
// The struct itself is header-only; Now() and the descriptions live in the sockets library.
//
// Threads: a plain value; Now() may be called from any thread.
#pragma once

#include <cstdint>
#include <limits>

struct LXTimeStamp {
    int64_t nanoseconds = 0;

    static constexpr LXTimeStamp Forever() { return {std::numeric_limits<int64_t>::max()}; }
    static constexpr LXTimeStamp Past() { return {std::numeric_limits<int64_t>::min()}; }
    // The wall clock, or the driven clock of sockets/time/LXClockSimulation.h in tests.
    static LXTimeStamp Now();
};
