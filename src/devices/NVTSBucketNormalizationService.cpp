/*
 * Turns a raw volume into a 0..1 position and back by finding the value's bucket in a breakpoint
 * table and interpolating linearly inside it. The named converters only pick one of the two static
 * tables and hand it to the shared pair. Both directions give each bucket the same width, 1 / (n -
 * 1), so a value survives the round trip only when the same table serves both ways.
 */
#include "devices/NVTSBucketNormalizationService.h"

#include <cstddef>
#include <cstdint>

const std::vector<int>& NVTSBucketNormalizationService::CirroSamples()
{
    static const std::vector<int> samples = {-32768, -13824, -8704, -6528, -5248, -4224, -3328,
                                             -2688,  -2048,  -1536, -1152, -768,  -384,  0};
    return samples;
}

const std::vector<int>& NVTSBucketNormalizationService::CirroInterfaceSamples()
{
    // 51 breakpoints make 50 buckets of 0.02 each; the first spans -32768 to -15206 and is far
    // steeper than the rest.
    static const std::vector<int> samples = {
        -32768, -15206, -14899, -14592, -14285, -13978, -13670, -13363, -13056, -12749, -12442,
        -12134, -11827, -11520, -11213, -10906, -10598, -10291, -9984,  -9677,  -9370,  -9062,
        -8755,  -8448,  -8141,  -7834,  -7526,  -7219,  -6912,  -6605,  -6298,  -5990,  -5683,
        -5376,  -5069,  -4762,  -4454,  -4147,  -3840,  -3533,  -3226,  -2918,  -2611,  -2304,
        -1997,  -1690,  -1382,  -1075,  -768,   -461,   0};
    return samples;
}

double NVTSBucketNormalizationService::GetNormalizedValueFromSamples(double value, std::vector<int> t)
{
    const size_t n = t.size();
    if (n < 2 || value <= t[0])
        return 0.0;
    size_t i = 1;
    while (i < n && value > t[i])
        ++i;
    if (i == n)
        return 1.0;
    // The loop left t[i - 1] < value <= t[i], so the divisor is above zero. With the Cirro table,
    // -192 stops at i = 13: (192 / 384 + 12) / 13 is about 0.962.
    const double position = ((value - t[i - 1]) / double(t[i] - t[i - 1]) + double(i - 1)) / double(n - 1);
    if (position < 0.0)
        return 0.0;
    if (position > 1.0)
        return 1.0;
    return position;
}

double NVTSBucketNormalizationService::GetDenormalizedValueFromSamples(double position, std::vector<int> t)
{
    const size_t n = t.size();
    if (n < 2)
        return 0.0;
    if (position <= 0.0)
        return t[0];
    if (position >= 1.0)
        return t[n - 1];
    const double step = 1.0 / double(n - 1);
    // Edges accumulate by addition, as the device tables were laid out.
    double lower = 0.0;
    double upper = step;
    size_t i = 0;
    while (!(position >= lower && position < upper) && i < n - 1) {
        lower = upper;
        upper = step + lower;
        ++i;
    }
    // Rounding can leave the summed edges short of a position just under 1.0; stopping here keeps
    // t[i + 1] inside the table.
    if (i >= n - 1)
        return t[n - 1];
    const double fraction = position - lower;
    if (fraction < 0.0001)
        return t[i];
    // For 0.5 in the Cirro table i is 6 and the fraction is half a step: -3328 + 640 * 0.5 =
    // -3008.
    return t[i] + double(t[i + 1] - t[i]) * (fraction / step);
}

double NVTSBucketNormalizationService::GetNormalizedValueForCirro(double value)
{
    return GetNormalizedValueFromSamples(value, CirroSamples());
}

double NVTSBucketNormalizationService::GetDenormalizedValueForCirro(double position)
{
    return GetDenormalizedValueFromSamples(position, CirroSamples());
}

double NVTSBucketNormalizationService::GetNormalizedValueForCirroInterface(double value)
{
    return GetNormalizedValueFromSamples(value, CirroInterfaceSamples());
}

double NVTSBucketNormalizationService::GetDenormalizedValueForCirroInterface(double position)
{
    return GetDenormalizedValueFromSamples(position, CirroInterfaceSamples());
}

bool NVTSBucketNormalizationService::CheckSampleList(const std::vector<double>& samples)
{
    if (samples.size() < 2)
        return false;
    // Truncation comes first, so 1.2 followed by 1.9 fails: both become 1.
    for (size_t i = 1; i < samples.size(); ++i)
        if (int64_t(samples[i]) <= int64_t(samples[i - 1]))
            return false;
    return true;
}
