// Float (6) to int16 (2), or to byte-swapped int16 (14): the clamping converter the factory
// makes for these two pairs. x <= -1 gives -32768, x > 1 gives 32767, NaN gives 0, anything else
// trunc(x * 32767). The filter, when set, sees each sample before the clamp.
//
// Threads: see CSampleFunnel.
#pragma once

#include "sample-formats/funnels/CSampleFunnel.h"

class RARUFloatShortQuantizer final : public CSampleFunnel {
public:
    // A channel count below 1 is taken as 1. `byteSwap` stores big-endian (output 14).
    RARUFloatShortQuantizer(const CSampleType& input, const CSampleType& output, int channels, bool byteSwap,
                            const CCountedPtr<CSampleFunnelFilter>& filter);

    // Throws -50 (NPLThrow) before writing anything when count is not a whole number of frames.
    void FunnelBuffer(void* out, const void* in, int count) override;

private:
    int32_t mChannels;
    bool mByteSwap;
};
