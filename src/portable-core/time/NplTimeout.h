// A time-out: one signed 64-bit count of nanoseconds, read against the clock it is
// parameterised by (its now-function).
//   NplRelativeTimeout (over NplZeroNowFunction): the count is a duration.
//   NplAbsoluteTimeout (over NplGetTimeOfDayNanoseconds): the count is wall-clock
//   nanoseconds since 1970-01-01 00:00 UTC.
// Waits that take a time-out treat a negative count as no limit and test for it before
// converting; the conversions in NplTime.h turn any count of 0 or less into zero.
//
// Threads: a plain value, used by whichever thread holds it.
#pragma once

#include <cstdint>

extern "C" {
// Answers 0: the now-function of relative time-outs.
int64_t NplZeroNowFunction();
// Wall-clock time in nanoseconds since 1970 (microsecond resolution).
int64_t NplGetTimeOfDayNanoseconds();
}

using NplNowFunction = int64_t (*)();

template <NplNowFunction Now>
struct NplTimeout {
    int64_t nanoseconds = 0;

    constexpr NplTimeout() = default;
    constexpr explicit NplTimeout(int64_t count) : nanoseconds(count) {}

    // The current time on this time-out's clock.
    static int64_t now() { return Now(); }
    constexpr bool isNoLimit() const { return nanoseconds < 0; }
};

using NplRelativeTimeout = NplTimeout<&NplZeroNowFunction>;
using NplAbsoluteTimeout = NplTimeout<&NplGetTimeOfDayNanoseconds>;
