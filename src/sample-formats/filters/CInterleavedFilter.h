// Deals interleaved samples to one filter per channel: consecutive calls go to filters 0, 1,
// ..., count - 1, 0, ...; the channel position carries over from buffer to buffer.
//
// Threads: constructed anywhere; Apply on the funnel's thread (see CSampleFunnelFilter).
#pragma once

#include "portable-core/objects/CCountedPtr.h"
#include "sample-formats/filters/CSampleFunnelFilter.h"

#include <cstdint>

class CInterleavedFilter : public CSampleFunnelFilter {
public:
    // Takes one reference on each of the `count` filters. A count of 0 or less, or a null
    // entry, passes the samples of that channel through unchanged.
    CInterleavedFilter(int count, const CCountedPtr<CSampleFunnelFilter>* filters);
    ~CInterleavedFilter() override;
    CInterleavedFilter(const CInterleavedFilter&) = delete;
    CInterleavedFilter& operator=(const CInterleavedFilter&) = delete;

    double Apply(double sample) override;

private:
    int32_t mPosition = 0;
    int32_t mCount;
    CCountedPtr<CSampleFunnelFilter>* mFilters;
};
