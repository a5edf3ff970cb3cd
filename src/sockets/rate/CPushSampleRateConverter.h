// The push sample-rate converter the system builds: spec, precision and buffer size from rates
// and a quality record.
//
// Threads: one writing thread at a time.
#pragma once

#include "sockets/rate/CPushSampleRateConverterExact.h"
#include "sockets/rate/CSoundFilterQuality.h"

class CPushSampleRateConverter : public CPushSampleRateConverterExact {
public:
    CPushSampleRateConverter(const CCountedPtr<CSoundPushSocket>& destination, int inputRate,
                             const CSampleType& inputType, const CSoundFilterQuality& quality,
                             CResamplingFilterSpec::WindowFunction window);
    CPushSampleRateConverter(const CCountedPtr<CSoundPushSocket>& destination, const CResamplingFilterSpec& spec,
                             const CSampleType& inputType, const CSoundFilterQuality& quality);

    // Mode 1 or a processor with AVX2.
    static bool UseDoubleCoeffs(const CSampleType& type, const CSoundFilterQuality& quality);
    // bufferBytes / 16; in mode 4 at most 16384.
    static int GetBufferFrames(const CSoundFilterQuality& quality);
};
