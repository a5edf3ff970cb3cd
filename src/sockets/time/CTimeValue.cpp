/*
 * Does arithmetic on a whole part and a small fraction so that large counts keep their precision.
 * Each operator works out the fractional part in doubles, moves its whole units into the integer
 * part through Trunc, and ends in Normalize, on which the comparisons rely. Sums and products of
 * whole parts wrap on overflow, while Trunc saturates.
 */
#include "sockets/time/CTimeValue.h"

#include "portable-core/relay/CRelayBuffer.h"

#include <cmath>

Int64 TimeMath::Trunc(double value)
{
    // NaN fails both comparisons below, so it has to be caught before the cast.
    if (std::isnan(value))
        return 0;
    // The literal rounds to 2^63, the first double that no longer fits, so equality must saturate
    // too.
    if (value >= 9223372036854775807.0)
        return INT64_MAX;
    if (value <= -9223372036854775808.0)
        return INT64_MIN;
    return static_cast<Int64>(value);
}

using namespace TimeMath;

void CTimeValue::Normalize()
{
    const Int64 t = Trunc(fraction);
    whole = Add(whole, t);
    fraction -= static_cast<double>(t);
    // For a fraction within the Int64 range less than one unit is left by now, so one step
    // suffices: 2 + 0.75 becomes 3 - 0.25, while -0.5 stays.
    if (fraction < -0.5) {
        whole = Sub(whole, 1);
        fraction += 1;
    } else if (fraction >= 0.5) {
        whole = Add(whole, 1);
        fraction -= 1;
    }
}

CTimeValue& CTimeValue::operator+=(const CTimeValue& other)
{
    const double x = fraction + other.fraction;
    const Int64 t = Trunc(x);
    whole = Add(Add(whole, other.whole), t);
    fraction = x - static_cast<double>(t);
    Normalize();
    return *this;
}

CTimeValue& CTimeValue::operator-=(const CTimeValue& other)
{
    const double x = fraction - other.fraction;
    const Int64 t = Trunc(x);
    whole = Add(Sub(whole, other.whole), t);
    fraction = x - static_cast<double>(t);
    Normalize();
    return *this;
}

CTimeValue& CTimeValue::operator*=(Int64 factor)
{
    const double x = static_cast<double>(factor) * fraction;
    const Int64 t = Trunc(x);
    whole = Add(Mul(factor, whole), t);
    fraction = x - static_cast<double>(t);
    Normalize();
    return *this;
}

CTimeValue& CTimeValue::operator/=(Int64 divisor)
{
    const Int64 q = whole / divisor;
    const Int64 r = whole % divisor;
    // The remainder joins the fraction before the division: 7 / 2 has q 3, r 1 and x 0.5, stored
    // as 4 - 0.5. The divisor must not be 0.
    const double x = (static_cast<double>(r) + fraction) / static_cast<double>(divisor);
    const Int64 t = Trunc(x);
    whole = Add(q, t);
    fraction = x - static_cast<double>(t);
    Normalize();
    return *this;
}

CTimeValue& CTimeValue::operator*=(double factor)
{
    // Whole units of both products stay in integers; only the rests are summed as doubles.
    const Int64 mi = Trunc(factor);
    const double mf = factor - static_cast<double>(mi);
    const double p1 = static_cast<double>(whole) * mf;
    const double p2 = static_cast<double>(mi) * fraction;
    const Int64 t1 = Trunc(p1);
    const Int64 t2 = Trunc(p2);
    const double r1 = p1 - static_cast<double>(t1);
    const double r2 = p2 - static_cast<double>(t2);
    const double x = mf * fraction + (r2 + r1);
    const Int64 t3 = Trunc(x);
    whole = Add(Add(Add(Mul(mi, whole), t1), t2), t3);
    fraction = x - static_cast<double>(t3);
    Normalize();
    return *this;
}

void CTimeValue::GetDescription(CRelayBuffer& buffer) const
{
    if (fraction == 0) {
        buffer.Add(24, "%lld", static_cast<long long>(whole));
        return;
    }
    // The sign is printed apart because the floor below would turn -0.25 into -1 and 0.75.
    if (whole < 0 || (whole == 0 && fraction < 0)) {
        buffer.AddString("-", 1);
        CTimeValue magnitude(Sub(0, whole), -fraction);
        magnitude.GetDescription(buffer);
        return;
    }
    // floor(v) and v - floor(v) of v = whole + fraction.
    Int64 units = whole;
    double rest = fraction;
    if (rest < 0) {
        units = Sub(units, 1);
        rest += 1;
    }
    int thousandths = static_cast<int>(rest * 1000);
    // Decimals are cut, not rounded, except here: 0.9996 carries into the next unit instead of
    // printing .999.
    if (rest >= 0.9995) {
        units = Add(units, 1);
        thousandths = 0;
    }
    buffer.Add(32, "%lld.%.3d", static_cast<long long>(units), thousandths);
}
