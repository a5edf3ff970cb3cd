// A real number of time-base units: a 64-bit whole part plus a double fraction in [-0.5, 0.5),
// so the whole part is the value rounded to the nearest unit, halves upward (2.5 is held as
// 3 - 0.5). Whole units stay in integers; only small rests travel in doubles. A value whose
// whole part is negative counts as "not set"; the framework writes (-1, 0) for it.
//
// Integer parts wrap on overflow; callers keep values in range.
//
// Threads: a plain value.
#pragma once

#include "sockets/core/Int64.h"

class CRelayBuffer;

class CTimeValue {
public:
    constexpr CTimeValue() = default;
    // Normalised.
    CTimeValue(Int64 whole, double fraction) : whole(whole), fraction(fraction) { Normalize(); }

    static constexpr CTimeValue NotSet() { return CTimeValue(-1); }

    // Re-establishes fraction in [-0.5, 0.5).
    void Normalize();

    CTimeValue& operator+=(const CTimeValue& other);
    CTimeValue& operator-=(const CTimeValue& other);
    CTimeValue& operator*=(double factor);
    CTimeValue& operator*=(Int64 factor);
    CTimeValue& operator/=(Int64 divisor);  // truncating integer division of the whole part

    bool IsSet() const { return whole >= 0; }
    // Whole part then fraction: the value order, since both are normalised.
    bool IsBefore(const CTimeValue& other) const
    {
        return whole < other.whole || (whole == other.whole && fraction < other.fraction);
    }
    bool IsZeroOrLess() const { return whole < 0 || (whole == 0 && fraction <= 0); }
    double AsDouble() const { return static_cast<double>(whole) + fraction; }
    friend bool operator==(const CTimeValue& a, const CTimeValue& b)
    {
        return a.whole == b.whole && a.fraction == b.fraction;
    }

    // "3", "2.750", "-0.250": the whole part alone when the fraction is 0, else three decimals.
    void GetDescription(CRelayBuffer& buffer) const;

    Int64 whole = 0;
    double fraction = 0;

private:
    constexpr explicit CTimeValue(Int64 wholeOnly) : whole(wholeOnly) {}
};

inline CTimeValue operator+(CTimeValue a, const CTimeValue& b) { return a += b; }
inline CTimeValue operator-(CTimeValue a, const CTimeValue& b) { return a -= b; }
inline CTimeValue operator*(CTimeValue a, double factor) { return a *= factor; }

// Helpers of the time arithmetic: wrapping integer steps and a saturating truncation of a
// double (NaN gives 0), so no conversion is undefined.
namespace TimeMath {
inline Int64 Add(Int64 a, Int64 b) { return static_cast<Int64>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b)); }
inline Int64 Sub(Int64 a, Int64 b) { return static_cast<Int64>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b)); }
inline Int64 Mul(Int64 a, Int64 b) { return static_cast<Int64>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b)); }
Int64 Trunc(double value);
}  // namespace TimeMath
