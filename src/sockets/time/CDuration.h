// A length in time-base units (media time).
//
// Threads: a plain value.
#pragma once

#include "sockets/time/CTimeValue.h"
#include "sockets/time/LXTimeBase.h"

class CTimeBase;

class CDuration : public CTimeValue {
public:
    CDuration() = default;
    CDuration(const CTimeValue& value) : CTimeValue(value) {}

    // d / unit, exact.
    void ToTimeBase(const LXTimeBase& base, const LXDuration& d);
    // (d, 0) times 1 / unit.
    void ToTimeBase(const CTimeBase& base, const LXDuration& d);
    // unit * whole + trunc(unit * fraction).
    LXDuration FromTimeBase(const LXTimeBase& base) const;
};
