// The store client's time: a steady clock for scheduling and the wall clock in seconds since
// the epoch for token expiry. Tests freeze it and move it by hand instead of waiting.
//
// Threads: the GUI thread.
#pragma once

#include <QtGlobal>

#include <chrono>

class NVBZClock {
public:
    using SteadyTime = std::chrono::steady_clock::time_point;

    static SteadyTime steadyNow();
    static qint64 epochSeconds();

    // Tests: stop both clocks at the present moment; advance moves both; release returns to
    // the system clocks.
    static void freeze();
    static void advance(std::chrono::milliseconds step);
    static void release();
};
