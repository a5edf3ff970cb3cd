#include "app-threading/NVTSValueConverter.h"

#include <algorithm>
#include <cmath>

namespace {

// The largest double below one half: p = 0.49999999999999994 must round to 0.
constexpr double kAlmostHalf = 0.49999999999999994;

}  // namespace

// The clamp is applied to the double before the cast, so no value (huge or NaN) reaches an
// int conversion it does not fit.
int NVTSValueConverter::convertFromEngineValue(double value, bool bipolar)
{
    const double p = value * 100.0;
    const double r = p >= 0 ? std::trunc(p + kAlmostHalf) : std::trunc(p - kAlmostHalf);
    if (std::isnan(r))
        return 0;
    if (r > 100.0)
        return 100;
    if (bipolar)
        return r < -100.0 ? -100 : static_cast<int>(r);
    return r <= 0.0 ? 0 : static_cast<int>(r);
}

int NVTSValueConverter::restrictUIValue(int value, bool bipolar)
{
    if (value > 100)
        return 100;
    if (bipolar)
        return value < -100 ? -100 : value;
    return value <= 0 ? 0 : value;
}

double NVTSValueConverter::convertToEngineValue(int value, bool bipolar)
{
    return restrictEngineValue(value / 100.0, bipolar);
}

double NVTSValueConverter::restrictEngineValue(double value, bool bipolar)
{
    if (value > 1.0)
        return 1.0;
    // std::max returns its first argument when the comparison fails, so NaN passes unchanged.
    return std::max(value, bipolar ? -1.0 : 0.0);
}

bool NVTSValueConverter::engineValuesEqualInConvertedUIValue(double a, double b)
{
    return convertFromEngineValue(a, false) == convertFromEngineValue(b, false);
}
