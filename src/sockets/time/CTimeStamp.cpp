/*
 * Converts time stamps and durations between nanoseconds and time-base units, by integer quotient
 * and remainder for an integer time base and through doubles for a fractional one.
 */
#include "sockets/time/CTimeStamp.h"

#include "sockets/time/CDuration.h"
#include "sockets/time/CTimeBase.h"

using namespace TimeMath;

namespace {

// n / unit as a normalised time value: the integer quotient plus the remainder as a fraction.
CTimeValue DivideExactly(Int64 n, Int64 unit)
{
    // 7 / 2 gives 3 and 0.5, normalised to 4 - 0.5. The unit must not be 0, since this is an
    // integer division.
    return CTimeValue(n / unit, static_cast<double>(n % unit) / static_cast<double>(unit));
}

}  // namespace

void CTimeStamp::ToTimeBase(const LXTimeBase& base, const LXTimeStamp& t)
{
    *this = DivideExactly(Sub(t.nanoseconds, base.era.nanoseconds), base.unit.nanoseconds);
}

void CTimeStamp::ToTimeBase(const CTimeBase& base, const LXTimeStamp& t)
{
    *this = base.To(t);
}

LXTimeStamp CTimeStamp::FromTimeBase(const LXTimeBase& base) const
{
    const Int64 unit = base.unit.nanoseconds;
    // The fraction may be negative: 3 - 0.5 units of 40 with era 1000 give 120 + 1000 - 20 = 1100.
    return {Add(Add(Mul(unit, whole), base.era.nanoseconds), Trunc(static_cast<double>(unit) * fraction))};
}

void CDuration::ToTimeBase(const LXTimeBase& base, const LXDuration& d)
{
    *this = DivideExactly(d.nanoseconds, base.unit.nanoseconds);
}

void CDuration::ToTimeBase(const CTimeBase& base, const LXDuration& d)
{
    CTimeValue value(d.nanoseconds, 0);
    // The reciprocal is itself a rounded double, so the result can differ slightly from an integer
    // division.
    value *= 1.0 / base.unit.AsDouble();
    *this = value;
}

LXDuration CDuration::FromTimeBase(const LXTimeBase& base) const
{
    const Int64 unit = base.unit.nanoseconds;
    return {Add(Mul(unit, whole), Trunc(static_cast<double>(unit) * fraction))};
}
