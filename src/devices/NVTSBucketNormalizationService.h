// Conversion between a microphone's raw output volume (signed 16-bit, 1/256 dB) and the 0..1
// position the configuration and views use: piecewise linear over a table of breakpoints, one
// equal step of the position per bucket. One table for the Cirro Solo and Studio, one for the
// XLR family.
//
// Threads: static, stateless; any thread.
#pragma once

#include <vector>

class NVTSBucketNormalizationService {
public:
    NVTSBucketNormalizationService() = delete;

    // Position in 0..1; 0 for a table of fewer than two entries.
    static double GetNormalizedValueFromSamples(double value, std::vector<int> samples);
    // Raw value, not rounded (callers truncate toward zero); 0 for a table of fewer than two entries.
    static double GetDenormalizedValueFromSamples(double position, std::vector<int> samples);

    static double GetNormalizedValueForCirro(double value);
    static double GetDenormalizedValueForCirro(double position);
    static double GetNormalizedValueForCirroInterface(double value);
    static double GetDenormalizedValueForCirroInterface(double position);

    // True when the list has two entries or more and their truncated values strictly increase.
    static bool CheckSampleList(const std::vector<double>& samples);

    static const std::vector<int>& CirroSamples();
    static const std::vector<int>& CirroInterfaceSamples();
};
