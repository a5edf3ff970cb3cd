// An interval of media time from start to end. Valid when both ends are set (whole parts >= 0)
// and start <= end; start == end holds one instant. The canonical invalid interval has both
// ends at (-1, 0).
//
// Threads: a plain value.
#pragma once

#include "sockets/time/CTimeValue.h"

class CTimeInterval {
public:
    CTimeInterval() = default;
    CTimeInterval(const CTimeValue& start, const CTimeValue& end) : start(start), end(end) {}

    static CTimeInterval Invalid() { return {}; }

    bool IsValid() const { return start.IsSet() && end.IsSet() && !end.IsBefore(start); }
    CTimeValue Length() const { return end - start; }

    // Intersection: an invalid other makes this the canonical invalid interval; an invalid this
    // stays as it is; an empty overlap gives the canonical invalid interval.
    CTimeInterval& operator&=(const CTimeInterval& other);
    // Hull (a gap between the two is covered); an invalid other changes nothing; an invalid
    // this becomes a copy of the other.
    CTimeInterval& operator|=(const CTimeInterval& other);

    // "InvalidInterval", the start alone for one instant, or "start..end".
    void GetDescription(CRelayBuffer& buffer) const;

    CTimeValue start = CTimeValue::NotSet();
    CTimeValue end = CTimeValue::NotSet();
};
