// A funnel converts a run of samples from one sample type to another (or filters them in place),
// passing each sample as a normalised double through an optional shared per-sample filter.
// Made by the factories in SampleTypeConverterFactory.h; owned by whoever asked for it and
// deleted through the virtual destructor.
//
// Threads: one thread at a time per funnel (the one that calls FunnelBuffer); the funnel has no
// lock. Construction and destruction on any thread.
#pragma once

#include "portable-core/objects/CCountedPtr.h"
#include "sample-formats/filters/CSampleFunnelFilter.h"
#include "sample-formats/types/CSampleType.h"

#include <cstdint>

class CSampleFunnel {
public:
    CSampleFunnel(const CSampleType& input, const CSampleType& output)
        : mInputType(input.GetId()), mOutputType(output.GetId())
    {
    }
    CSampleFunnel(const CSampleType& input, const CSampleType& output, const CCountedPtr<CSampleFunnelFilter>& filter)
        : mInputType(input.GetId()), mOutputType(output.GetId()), mFilter(filter)
    {
    }
    // Empties the filter reference, then releases it (the release may destroy the filter).
    virtual ~CSampleFunnel() { mFilter.reset(); }
    CSampleFunnel(const CSampleFunnel&) = delete;
    CSampleFunnel& operator=(const CSampleFunnel&) = delete;

    // Converts `count` samples from `in` to `out` (for interleaved data, frames x channels).
    // A count of 0 or less touches nothing. The buffers need no alignment and must not overlap,
    // except that `out` may equal `in` when an output sample is no wider than an input sample.
    // A null buffer (a side whose frames are not raw) makes the call do nothing.
    virtual void FunnelBuffer(void* out, const void* in, int count) = 0;

    // Informational: no conversion reads them.
    CSampleType GetInputType() const { return CSampleType(mInputType); }
    CSampleType GetOutputType() const { return CSampleType(mOutputType); }
    CSampleFunnelFilter* GetFilter() const { return mFilter.get(); }

private:
    int32_t mInputType;
    int32_t mOutputType;
    CCountedPtr<CSampleFunnelFilter> mFilter;
};
