// Durations, time stamps and host time of the engine, all in signed 64-bit microseconds.
//
// Threads: values; the clock functions read only the monotonic clock and a value set at
// load, so any thread may call them, audio threads included (no lock, no allocation, no log).
#pragma once

#include <cstdint>
#include <string>

class NVAVDuration {
public:
    constexpr NVAVDuration() = default;
    constexpr explicit NVAVDuration(int64_t microseconds) : m_microseconds(microseconds) {}

    // Constants: valid from program start, also inside other files' static initialisers.
    static constexpr NVAVDuration OneMillisecond() { return NVAVDuration(1000); }
    static constexpr NVAVDuration OneSecond() { return NVAVDuration(1000000); }
    static constexpr NVAVDuration TenSeconds() { return NVAVDuration(10000000); }
    static constexpr NVAVDuration ThirtySeconds() { return NVAVDuration(30000000); }
    static constexpr NVAVDuration OneMinute() { return NVAVDuration(60000000); }
    static constexpr NVAVDuration TenMinutes() { return NVAVDuration(600000000); }
    static constexpr NVAVDuration OneHour() { return NVAVDuration(3600000000LL); }
    static constexpr NVAVDuration OneDay() { return NVAVDuration(86400000000LL); }
    static constexpr NVAVDuration Forever() { return NVAVDuration(INT64_MAX); }

    constexpr int64_t Microseconds() const { return m_microseconds; }

    // Scaled in double and truncated toward zero; results beyond the 64-bit range (including
    // a division by zero or a NaN factor) saturate, and NaN gives 0.
    NVAVDuration operator*(double factor) const { return NVAVDuration(Scale(double(m_microseconds) * factor)); }
    NVAVDuration operator/(double divisor) const { return NVAVDuration(Scale(double(m_microseconds) / divisor)); }
    NVAVDuration& operator*=(double factor) { return *this = *this * factor; }
    NVAVDuration& operator/=(double divisor) { return *this = *this / divisor; }

    constexpr bool operator==(const NVAVDuration&) const = default;

private:
    static int64_t Scale(double value);
    int64_t m_microseconds = 0;
};

inline NVAVDuration operator*(double factor, NVAVDuration duration) { return duration * factor; }

class NVAVTimestamp {
public:
    constexpr NVAVTimestamp() = default;
    constexpr explicit NVAVTimestamp(int64_t microseconds) : m_microseconds(microseconds) {}

    // The absence of a time: -1 microsecond.
    static const NVAVTimestamp Invalid;

    constexpr int64_t Microseconds() const { return m_microseconds; }

    NVAVTimestamp operator+(const NVAVTimestamp& other) const { return NVAVTimestamp(m_microseconds + other.m_microseconds); }
    // The signed difference in microseconds.
    int64_t operator-(const NVAVTimestamp& other) const { return m_microseconds - other.m_microseconds; }
    NVAVTimestamp& operator+=(const NVAVDuration& d) { m_microseconds += d.Microseconds(); return *this; }
    NVAVTimestamp& operator-=(const NVAVDuration& d) { m_microseconds -= d.Microseconds(); return *this; }

    constexpr bool operator==(const NVAVTimestamp&) const = default;

    // Time of day of the magnitude, with "-" for a negative value: "hh:mm:ss.mmm" (the hours
    // wrap at 24; microseconds below a millisecond are dropped). Allocates: not for audio threads.
    std::string ToString() const { return ToStringMilliseconds(); }
    std::string ToStringMilliseconds() const;
    std::string ToStringSeconds() const;

private:
    int64_t m_microseconds = 0;
};

// The monotonic clock in microseconds (truncated).
int64_t NVAVGetMonotonicMicroseconds();
// Microseconds since this module was initialised at program load.
NVAVTimestamp NVAVGetHostTime();
