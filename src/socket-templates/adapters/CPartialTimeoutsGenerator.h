// The settings and counter the partial time-out generator sockets share, and their random
// draws: arc4random in the program; tests may put a seeded source in its place.
//
// Threads: the counter may be read from any thread; the random source is set before use.
#pragma once

#include <atomic>
#include <cstdint>

class CPartialTimeoutsGenerator {
public:
    using RandomSource = uint32_t (*)();

    CPartialTimeoutsGenerator(double probability, double fraction, bool waitForDeadline)
        : m_probability(probability), m_fraction(fraction), m_waitForDeadline(waitForDeadline) {}

    // A draw of 32 random bits scaled to 0 .. 1.0000015 (the largest 6573 values reach 1).
    static double Scale(uint32_t bits) { return static_cast<double>(bits) * 2.32831e-10; }
    // Replaces the random source (null: arc4random again).
    static void SetRandomSource(RandomSource source);

    int GetInjectedCount() const { return m_injectedCount.load(); }

protected:
    // The frames a request of n frames keeps: n when it is not cut, else fewer.
    int64_t DecideFrames(int64_t n);

    double m_probability;
    double m_fraction;
    std::atomic<int32_t> m_injectedCount{0};
    bool m_waitForDeadline;
};
