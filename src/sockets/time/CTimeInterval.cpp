/*
 * Intersects and joins intervals in place and prints them, comparing their ends as normalised time
 * values.
 */
#include "sockets/time/CTimeInterval.h"

#include "portable-core/relay/CRelayBuffer.h"

CTimeInterval& CTimeInterval::operator&=(const CTimeInterval& other)
{
    if (!other.IsValid()) {
        *this = Invalid();
        return *this;
    }
    if (!IsValid())
        return *this;
    if (start.IsBefore(other.start))
        start = other.start;
    if (other.end.IsBefore(end))
        end = other.end;
    // Ends that only touch still overlap: 2..5 and 5..9 give the instant 5, while 2..5 and 7..9
    // give start 7 after end 5, hence invalid.
    if (end.IsBefore(start))
        *this = Invalid();
    return *this;
}

CTimeInterval& CTimeInterval::operator|=(const CTimeInterval& other)
{
    if (!other.IsValid())
        return *this;
    if (!IsValid()) {
        *this = other;
        return *this;
    }
    // 2..5 joined with 7..9 becomes 2..9.
    if (other.start.IsBefore(start))
        start = other.start;
    if (end.IsBefore(other.end))
        end = other.end;
    return *this;
}

void CTimeInterval::GetDescription(CRelayBuffer& buffer) const
{
    if (!IsValid()) {
        buffer.AddString("InvalidInterval");
        return;
    }
    start.GetDescription(buffer);
    if (start == end)
        return;
    buffer.AddString("..", 2);
    end.GetDescription(buffer);
}
