// The quality a conversion chain asks of its rate converters: filter length, buffer size,
// implementation and precision (mode) and whether a tail after the input's end is delivered.
//
// Threads: a plain value.
#pragma once

#include <cstdint>

struct CSoundFilterQuality {
    double quality = 0.2;          // taps per phase = CSampleRateConverter::ComputeFilterTaps(quality)
    int32_t bufferBytes = 65536;   // sizes the converter's input cache (or push buffer)
    int32_t mode = 0;              // 1 exact double, 2 exact float, 4 bounded cache, 5 chunked, else by AVX2
    bool bleedingTail = false;     // pull: count a tail past the input's end; push: write it on a final flush

    // What conversion chains use where the caller gives no quality.
    static CSoundFilterQuality ChainDefault() { return CSoundFilterQuality{0.5, 4194304, 1, false}; }
};
