/*
 * Scales samples by a running ramp that is clamped only on a copy.
 */
#include "sample-formats/filters/CLinearFadeFilter.h"

// Fade-in, length 4, delay 2: starts at -0.5, reaches 0 at sample 2.
CLinearFadeFilter::CLinearFadeFilter(bool fadeIn, int length, int delay)
    : mStep((fadeIn ? 1.0 : -1.0) / static_cast<double>(length)),
      mPosition((fadeIn ? 0.0 : 1.0) - mStep * static_cast<double>(delay))
{
}

double CLinearFadeFilter::Apply(double sample)
{
    double gain = mPosition;
    mPosition += mStep;
    if (gain > 1.0)
        gain = 1.0;
    else if (gain < 0.0)
        gain = 0.0;
    return sample * gain;
}
