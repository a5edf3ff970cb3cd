// A media time base whose era and unit may carry fractions of a nanosecond: unit n begins at
// era + n * unit. Converts integer time to media time and back (rounded to the nearest
// nanosecond, halves upward). The unit must be positive.
//
// Threads: a plain value.
#pragma once

#include "sockets/time/CDuration.h"
#include "sockets/time/CTimeInterval.h"
#include "sockets/time/CTimeStamp.h"
#include "sockets/time/LXTimeBase.h"

class CTimeBase {
public:
    CTimeBase() = default;
    CTimeBase(const CTimeValue& era, const CTimeValue& unit) : era(era), unit(unit) {}
    explicit CTimeBase(const LXTimeBase& base) : era(base.era.nanoseconds, 0), unit(base.unit.nanoseconds, 0) {}

    CTimeStamp To(const LXTimeStamp& t) const;
    CDuration To(const LXDuration& d) const;
    CTimeInterval To(const LXTimeStamp& a, const LXTimeStamp& b) const;
    // End = start + To(d); an unset start gives end = start.
    CTimeInterval To(const LXTimeStamp& a, const LXDuration& d) const;

    LXTimeStamp LXFrom(const CTimeStamp& s) const;
    LXDuration LXFrom(const CDuration& d) const;
    // Returns the start; stores the end in end.
    LXTimeStamp LXFrom(LXTimeStamp& end, const CTimeInterval& interval) const;
    // Returns the start; stores the rounded length in length.
    LXTimeStamp LXFrom(LXDuration& length, const CTimeInterval& interval) const;

    int64_t LXEra() const { return era.whole; }
    int64_t LXUnitDuration() const { return unit.whole; }
    LXTimeBase AsLX() const { return {{era.whole}, {unit.whole}}; }

    // "[TimeBase Era:<era> Unit:<unit>]".
    void GetDescription(CRelayBuffer& buffer) const;

    CTimeValue era;
    CTimeValue unit{1, 0};
};
