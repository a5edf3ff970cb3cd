// A meter value for display from a level in decibels: -50 dB and below 0, 0 dB and above 1,
// linear in between. No reading (NaN) shows as 0.
#pragma once

#include <cmath>

inline double NVTSVULevelFromDecibels(double decibels)
{
    if (std::isnan(decibels)) return 0.0;
    const double value = (decibels + 50.0) / 50.0;
    return value > 1.0 ? 1.0 : value < 0.0 ? 0.0 : value;
}
