// A point in time of the streaming layers: signed 64-bit nanoseconds on the wall clock
// of NplGetTimeOfDayNanoseconds. The largest value means no deadline at all, the
// smallest a deadline that has already passed.
//
// Threads: a plain value.
#pragma once

#include "portable-core/time/NplTimeout.h"

#include <cstdint>
#include <limits>

struct LXTimeStamp {
    int64_t nanoseconds = 0;

    static constexpr LXTimeStamp Never() { return {std::numeric_limits<int64_t>::max()}; }
    static constexpr LXTimeStamp Past() { return {std::numeric_limits<int64_t>::min()}; }
    static LXTimeStamp Now() { return {NplGetTimeOfDayNanoseconds()}; }
};
