/*
 * Converts times between a sample range and the presentation range it is played over, and edits
 * the two ranges together. The ratio of their lengths is the playback speed; it is computed on
 * demand and not stored, so moving one end of one range changes the speed and later mappings. The
 * public conversions pass source and target to three shared helpers, swapped for the opposite
 * direction. The Project methods get their distances from ProjectAmounts before they move
 * anything.
 */
#include "sockets/time/CPlaybackInterval.h"

#include "portable-core/relay/CRelayBuffer.h"

#include <limits>

namespace {

// Maps t from the source interval to the target one (lengths ls and lt).
CTimeValue MapStamp(const CTimeValue& t, const CTimeInterval& from, const CTimeInterval& to, const CTimeValue& ls,
                    const CTimeValue& lt)
{
    // Equal lengths need no scaling, so the plain shift avoids a rounded ratio. A source without
    // length takes the same path, as it would mean dividing by zero.
    if (ls == lt || ls.IsZeroOrLess())
        return t + (to.start - from.start);
    // The offset from the source start is scaled, not the stamp itself. From 0..200 to 1000..1100,
    // stamp 50 becomes 1000 + 50 * 0.5 = 1025.
    return to.start + (t - from.start) * (lt.AsDouble() / ls.AsDouble());
}

// A length has no origin, so the ratio alone applies; without a usable ratio it is returned
// unchanged.
CTimeValue MapLength(const CTimeValue& d, const CTimeValue& ls, const CTimeValue& lt)
{
    if (ls == lt || ls.IsZeroOrLess())
        return d;
    return d * (lt.AsDouble() / ls.AsDouble());
}

CTimeInterval MapInterval(const CTimeInterval& i, const CTimeInterval& from, const CTimeInterval& to,
                          const CTimeValue& ls, const CTimeValue& lt)
{
    if (ls == lt || ls.IsZeroOrLess())
        return {MapStamp(i.start, from, to, ls, lt), MapStamp(i.end, from, to, ls, lt)};
    const CTimeValue start = MapStamp(i.start, from, to, ls, lt);
    // A negative whole part marks the start as unset, and an end computed from it would have no
    // meaning, so the interval shrinks to that one value. The test looks at the whole part: -0.25
    // is stored as 0 - 0.25 and passes.
    if (start.whole < 0)
        return {start, start};
    // The end is the mapped start plus the scaled length, so the start is mapped just once.
    return {start, start + (i.end - i.start) * (lt.AsDouble() / ls.AsDouble())};
}

}  // namespace

CTimeStamp CPlaybackInterval::SampleToPresentation(const CTimeStamp& t) const
{
    return MapStamp(t, sample, presentation, sample.Length(), presentation.Length());
}

CTimeStamp CPlaybackInterval::PresentationToSample(const CTimeStamp& t) const
{
    return MapStamp(t, presentation, sample, presentation.Length(), sample.Length());
}

CDuration CPlaybackInterval::SampleToPresentation(const CDuration& d) const
{
    return MapLength(d, sample.Length(), presentation.Length());
}

CDuration CPlaybackInterval::PresentationToSample(const CDuration& d) const
{
    return MapLength(d, presentation.Length(), sample.Length());
}

CTimeInterval CPlaybackInterval::SampleToPresentation(const CTimeInterval& i) const
{
    return MapInterval(i, sample, presentation, sample.Length(), presentation.Length());
}

CTimeInterval CPlaybackInterval::PresentationToSample(const CTimeInterval& i) const
{
    return MapInterval(i, presentation, sample, presentation.Length(), sample.Length());
}

// Sample units per presentation unit. Without presentation length the answer is 1 if the sample
// range has none either, and infinity if it does, as for a frozen picture.
double CPlaybackInterval::GetPlaybackSpeed() const
{
    const CTimeValue ls = sample.Length();
    const CTimeValue lp = presentation.Length();
    if (!lp.IsZeroOrLess())
        return ls.AsDouble() / lp.AsDouble();
    if (ls.IsZeroOrLess())
        return 1;
    return std::numeric_limits<double>::infinity();
}

// Keeps the sample range and the presentation start, and moves the presentation end. Zero,
// negative and NaN speeds fail the comparison and collapse the presentation range, as does a
// sample range without length.
void CPlaybackInterval::SetPlaybackSpeed(double x)
{
    const CTimeValue ls = sample.Length();
    if (x > 0 && !ls.IsZeroOrLess())
        presentation.end = presentation.start + ls * (1 / x);
    else
        presentation.end = presentation.start;
}

// Moves both ranges by the same distance, which keeps lengths and speed. qts is left as it is.
CPlaybackInterval& CPlaybackInterval::operator+=(const CDuration& d)
{
    sample.start += d;
    sample.end += d;
    presentation.start += d;
    presentation.end += d;
    // An unset dts is skipped so that the shift does not alter its marker.
    if (dts.IsSet())
        dts += d;
    return *this;
}

CPlaybackInterval& CPlaybackInterval::operator-=(const CDuration& d)
{
    sample.start -= d;
    sample.end -= d;
    presentation.start -= d;
    presentation.end -= d;
    if (dts.IsSet())
        dts -= d;
    return *this;
}

// Both starts move back by the same d, so the speed moves towards 1 unless it is 1 already; dts
// goes with the start.
void CPlaybackInterval::ExtendStart(const CDuration& d)
{
    sample.start -= d;
    presentation.start -= d;
    if (dts.IsSet())
        dts -= d;
}

void CPlaybackInterval::ExtendEnd(const CDuration& d)
{
    sample.end += d;
    presentation.end += d;
}

// Splits d into a distance for each time line. Unscaled, both are d; scaled, the sample side gets
// d * speed and the presentation side d / speed, so speed 2 and d = 10 give 20 and 5.
void CPlaybackInterval::ProjectAmounts(const CDuration& d, bool scaled, CTimeValue& onSample,
                                       CTimeValue& onPresentation) const
{
    onSample = d;
    onPresentation = d;
    if (!scaled)
        return;
    const double speed = GetPlaybackSpeed();
    onSample *= speed;
    onPresentation *= 1 / speed;
}

void CPlaybackInterval::ProjectStart(const CDuration& d, bool scaled)
{
    CTimeValue a, b;
    // Must come before the starts move, because the speed is worked out from the current lengths.
    ProjectAmounts(d, scaled, a, b);
    sample.start -= a;
    presentation.start -= b;
    // dts moves by the plain d even when the two ranges move by scaled distances.
    if (dts.IsSet())
        dts -= d;
}

void CPlaybackInterval::ProjectEnd(const CDuration& d, bool scaled)
{
    CTimeValue a, b;
    ProjectAmounts(d, scaled, a, b);
    sample.end += a;
    presentation.end += b;
}

// Moves both ends of each range by one distance, so lengths and speed are kept. Unlike
// ProjectStart it leaves dts alone.
void CPlaybackInterval::ProjectOffset(const CDuration& d, bool scaled)
{
    CTimeValue a, b;
    ProjectAmounts(d, scaled, a, b);
    sample.start += a;
    sample.end += a;
    presentation.start += b;
    presentation.end += b;
}

// The two ranges are intersected independently of each other. dts becomes the later of the two
// when both are set; otherwise this object's own dts stays, set or not.
CPlaybackInterval& CPlaybackInterval::operator&=(const CPlaybackInterval& other)
{
    sample &= other.sample;
    presentation &= other.presentation;
    if (dts.IsSet() && other.dts.IsSet() && dts.IsBefore(other.dts))
        dts = other.dts;
    return *this;
}

CPlaybackInterval& CPlaybackInterval::operator|=(const CPlaybackInterval& other)
{
    sample |= other.sample;
    presentation |= other.presentation;
    // The mirror of the intersection: the hull starts earlier, so the earlier dts wins, again just
    // when both are set.
    if (dts.IsSet() && other.dts.IsSet() && other.dts.IsBefore(dts))
        dts = other.dts;
    return *this;
}

void CPlaybackInterval::GetDescription(CRelayBuffer& buffer) const
{
    buffer.AddString("[Sample:");
    sample.GetDescription(buffer);
    buffer.AddString(" Presentation:");
    presentation.GetDescription(buffer);
    const CTimeValue ls = sample.Length();
    const CTimeValue lp = presentation.Length();
    const double speed = GetPlaybackSpeed();
    // Speed is printed when it tells something: a ratio other than 1, or the infinity of a sample
    // range shown in no time. Two ranges without length print none.
    if ((!lp.IsZeroOrLess() && speed != 1) || (lp.IsZeroOrLess() && !ls.IsZeroOrLess()))
        buffer.Add(32, " Speed:%.3f", speed);
    if (dts.IsSet()) {
        buffer.AddString(" DTS:");
        dts.GetDescription(buffer);
    }
    if (qts.IsSet()) {
        buffer.AddString(" QTS:");
        qts.GetDescription(buffer);
    }
    buffer.AddString("]", 1);
}
