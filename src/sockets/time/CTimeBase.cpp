/*
 * Converts nanoseconds to media time by subtracting the era and dividing by the unit, and back by
 * multiplying by the unit and adding the era. The way in is one double quotient that Split cuts
 * into whole and fraction. The way out uses Scale, which keeps whole units in integers, and then
 * Round.
 */
#include "sockets/time/CTimeBase.h"

#include "portable-core/relay/CRelayBuffer.h"

using namespace TimeMath;

namespace {

CTimeValue Split(double value)
{
    const Int64 t = Trunc(value);
    return CTimeValue(t, value - static_cast<double>(t));
}

// value * unit, kept in whole units as far as possible (the rule of multiplying by a double).
CTimeValue Scale(const CTimeValue& value, const CTimeValue& unit)
{
    // For 2.5 * 33.25, vi is 2, vf 0.5, p1 16.5 and p2 0.5; the whole parts give 66 + 16 + 0, the
    // rests sum to 1.125, and the result is 83.125.
    const double v = value.AsDouble();
    const Int64 vi = Trunc(v);
    const double vf = v - static_cast<double>(vi);
    const double p1 = static_cast<double>(unit.whole) * vf;
    const double p2 = static_cast<double>(vi) * unit.fraction;
    const Int64 t1 = Trunc(p1);
    const Int64 t2 = Trunc(p2);
    const double rest = unit.fraction * vf + ((p2 - static_cast<double>(t2)) + (p1 - static_cast<double>(t1)));
    const Int64 t3 = Trunc(rest);
    return CTimeValue(Add(Add(Add(Mul(vi, unit.whole), t1), t2), t3), rest - static_cast<double>(t3));
}

Int64 Round(const CTimeValue& value)
{
    if (value.fraction < -0.5)
        return Sub(value.whole, 1);
    if (value.fraction >= 0.5)
        return Add(value.whole, 1);
    // A normalised value already has its nearest integer here: 2.5 is held as 3 - 0.5 and gives 3.
    return value.whole;
}

}  // namespace

CTimeStamp CTimeBase::To(const LXTimeStamp& t) const
{
    // The era's whole part comes off in integers first, because a double cannot hold every
    // nanosecond count near 10^18. With era 1000, unit 40 and t 1100 the quotient is 2.5.
    return Split((static_cast<double>(Sub(t.nanoseconds, era.whole)) - era.fraction) / unit.AsDouble());
}

CDuration CTimeBase::To(const LXDuration& d) const
{
    return Split(static_cast<double>(d.nanoseconds) / unit.AsDouble());
}

CTimeInterval CTimeBase::To(const LXTimeStamp& a, const LXTimeStamp& b) const
{
    return {To(a), To(b)};
}

CTimeInterval CTimeBase::To(const LXTimeStamp& a, const LXDuration& d) const
{
    const CTimeStamp start = To(a);
    // A start more than half a unit before the era has a negative whole part and so counts as
    // unset.
    if (start.whole < 0)
        return {start, start};
    return {start, start + To(d)};
}

LXTimeStamp CTimeBase::LXFrom(const CTimeStamp& s) const
{
    CTimeValue value = Scale(s, unit);
    // The era is added as it stands, then the sum is rounded once.
    value.whole = Add(value.whole, era.whole);
    value.fraction += era.fraction;
    value.Normalize();
    return {Round(value)};
}

LXDuration CTimeBase::LXFrom(const CDuration& d) const
{
    return {Round(Scale(d, unit))};
}

LXTimeStamp CTimeBase::LXFrom(LXTimeStamp& end, const CTimeInterval& interval) const
{
    end = LXFrom(CTimeStamp(interval.end));
    return LXFrom(CTimeStamp(interval.start));
}

LXTimeStamp CTimeBase::LXFrom(LXDuration& length, const CTimeInterval& interval) const
{
    length = LXFrom(CDuration(interval.Length()));
    return LXFrom(CTimeStamp(interval.start));
}

void CTimeBase::GetDescription(CRelayBuffer& buffer) const
{
    buffer.AddString("[TimeBase Era:");
    era.GetDescription(buffer);
    buffer.AddString(" Unit:");
    unit.GetDescription(buffer);
    buffer.AddString("]", 1);
}
