// A linear gain ramp: the gain passes 0 (fade in) or 1 (fade out) at sample `delay` and reaches
// the other end `length` samples later; before and after it holds at its end values.
//
// Threads: constructed anywhere; Apply on the funnel's thread (see CSampleFunnelFilter).
#pragma once

#include "sample-formats/filters/CSampleFunnelFilter.h"

class CLinearFadeFilter : public CSampleFunnelFilter {
public:
    CLinearFadeFilter(bool fadeIn, int length, int delay);
    double Apply(double sample) override;

private:
    double mStep;      // gain change per sample
    double mPosition;  // gain of the next sample before holding within 0 .. 1
};
