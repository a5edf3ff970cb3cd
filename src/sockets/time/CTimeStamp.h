// A position in time-base units (media time). The conversions from and to integer time are
// exact: the quotient is an integer division, only the remainder becomes a fraction.
//
// Threads: a plain value.
#pragma once

#include "sockets/time/CTimeValue.h"
#include "sockets/time/LXTimeBase.h"

class CTimeBase;

class CTimeStamp : public CTimeValue {
public:
    CTimeStamp() = default;
    CTimeStamp(const CTimeValue& value) : CTimeValue(value) {}

    // (t - era) / unit.
    void ToTimeBase(const LXTimeBase& base, const LXTimeStamp& t);
    // As CTimeBase::To(t).
    void ToTimeBase(const CTimeBase& base, const LXTimeStamp& t);
    // unit * whole + era + trunc(unit * fraction).
    LXTimeStamp FromTimeBase(const LXTimeBase& base) const;
};
