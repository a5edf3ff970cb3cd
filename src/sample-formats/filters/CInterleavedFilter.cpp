/*
 * Apply takes the slot at mPosition and advances it before running that filter, so a run that
 * stops mid-frame shifts the channels of the next one.
 */
#include "sample-formats/filters/CInterleavedFilter.h"

CInterleavedFilter::CInterleavedFilter(int count, const CCountedPtr<CSampleFunnelFilter>* filters)
    : mCount(count > 0 ? count : 0), mFilters(mCount > 0 ? new CCountedPtr<CSampleFunnelFilter>[mCount] : nullptr)
{
    for (int32_t i = 0; i < mCount && filters != nullptr; ++i)
        mFilters[i] = filters[i];
}

CInterleavedFilter::~CInterleavedFilter()
{
    delete[] mFilters;
}

double CInterleavedFilter::Apply(double sample)
{
    if (mCount <= 0)
        return sample;
    const int32_t i = mPosition;
    // With mCount 2 the position goes 0, 1, 0.
    mPosition = i + 1 < mCount ? i + 1 : 0;
    CSampleFunnelFilter* filter = mFilters[i].get();
    return filter != nullptr ? filter->Apply(sample) : sample;
}
