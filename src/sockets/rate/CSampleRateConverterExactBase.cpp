/*
 * Pairs a filter spec with one shared coefficient table, float or double. The constructor and
 * later filter changes both go through SetFilter.
 */
#include "sockets/rate/CSampleRateConverterExactBase.h"

CSampleRateConverterExactBase::CSampleRateConverterExactBase(const CResamplingFilterSpec& spec, bool doubleCoefficients)
{
    SetFilter(spec, doubleCoefficients);
}

CSampleRateConverterExactBase::~CSampleRateConverterExactBase()
{
    doubleCoefficients.reset();
    floatCoefficients.reset();
}

void CSampleRateConverterExactBase::SetFilter(const CResamplingFilterSpec& spec, bool useDouble)
{
    if (useDouble) {
        CCountedPtr<CDoubleFilterConstant> table = CDoubleFilterConstant::Get(spec);
        doubleCoefficients = table;
        floatCoefficients.reset();
    } else {
        CCountedPtr<CFloatFilterConstant> table = CFloatFilterConstant::Get(spec);
        floatCoefficients = table;
        doubleCoefficients.reset();
    }
    // Assigned last: if Get throws while building a table, the previous spec and table both stay
    // current.
    static_cast<CResamplingFilterSpec&>(*this) = spec;
}
