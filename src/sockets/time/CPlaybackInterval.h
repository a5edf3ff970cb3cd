// The stretch of a stream's own time (sample time, S) shown during a stretch of presentation
// time (P), with a decoding (DTS) and a queue time stamp (QTS), each meaningful only when set.
// The playback speed is length(S) / length(P): 1 when both are empty, +infinity when only P is.
//
// Threads: a plain value.
#pragma once

#include "sockets/time/CDuration.h"
#include "sockets/time/CTimeInterval.h"
#include "sockets/time/CTimeStamp.h"

class CPlaybackInterval {
public:
    CTimeStamp SampleToPresentation(const CTimeStamp& t) const;
    CTimeStamp PresentationToSample(const CTimeStamp& t) const;
    CDuration SampleToPresentation(const CDuration& d) const;
    CDuration PresentationToSample(const CDuration& d) const;
    CTimeInterval SampleToPresentation(const CTimeInterval& i) const;
    CTimeInterval PresentationToSample(const CTimeInterval& i) const;

    double GetPlaybackSpeed() const;
    // Moves P's end so that the speed becomes x (P collapses to its start unless x > 0 and S
    // has a length); S is unchanged.
    void SetPlaybackSpeed(double x);

    // Both intervals (and the DTS when set) move by d.
    CPlaybackInterval& operator+=(const CDuration& d);
    CPlaybackInterval& operator-=(const CDuration& d);
    // Both starts move back by d (and the DTS when set) / both ends forward by d.
    void ExtendStart(const CDuration& d);
    void ExtendEnd(const CDuration& d);
    // As the extensions, but with scaled set S moves by d * speed and P by d / speed.
    void ProjectStart(const CDuration& d, bool scaled);
    void ProjectEnd(const CDuration& d, bool scaled);
    void ProjectOffset(const CDuration& d, bool scaled);

    // Both intervals intersected (hull for |=); when both DTS are set, the later (earlier) one.
    CPlaybackInterval& operator&=(const CPlaybackInterval& other);
    CPlaybackInterval& operator|=(const CPlaybackInterval& other);

    void GetDescription(CRelayBuffer& buffer) const;

    CTimeInterval sample;
    CTimeInterval presentation;
    CTimeValue dts = CTimeValue::NotSet();
    CTimeValue qts = CTimeValue::NotSet();

private:
    // The amounts by which S and P move for a projection of d.
    void ProjectAmounts(const CDuration& d, bool scaled, CTimeValue& onSample, CTimeValue& onPresentation) const;
};
