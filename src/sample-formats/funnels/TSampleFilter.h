// A same-type funnel: runs its filter over a run of samples in place, each read to its
// normalised value, passed to Apply and written back by the format's own rules. Made for the
// formats 1, 2, 5, 6 and 7. Without a filter, or for a count of 0 or less, it does nothing.
//
// Threads: see CSampleFunnel.
#pragma once

#include "sample-formats/funnels/CSampleFunnel.h"
#include "sample-formats/funnels/SampleFormatRules.h"

template <class Traits>
class TSampleFilter final : public CSampleFunnel {
public:
    using Format = TSampleFormat<Traits::kId>;

    TSampleFilter(const CCountedPtr<CSampleFunnelFilter>& filter)
        : CSampleFunnel(CSampleType(Traits::kId), CSampleType(Traits::kId), filter)
    {
    }

    // Filters `count` samples of `out`; `in` is never read. A null `out` does nothing.
    void FunnelBuffer(void* out, const void*, int count) override
    {
        CSampleFunnelFilter* filter = GetFilter();
        if (count <= 0 || filter == nullptr || out == nullptr)
            return;
        auto* p = static_cast<uint8_t*>(out);
        for (int i = 0; i < count; ++i, p += Format::kBytes)
            Format::Write(p, filter->Apply(Format::Read(p)));
    }
};
