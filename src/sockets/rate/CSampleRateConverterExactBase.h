// The current filter of an exact converter: its spec and one shared coefficient table (float
// or double) from the process-wide cache.
//
// Threads: owned by its converter.
#pragma once

#include "sockets/rate/TSpeccedConstant.h"

class CSampleRateConverterExactBase : public CResamplingFilterSpec {
public:
    CSampleRateConverterExactBase(const CResamplingFilterSpec& spec, bool doubleCoefficients);
    ~CSampleRateConverterExactBase();

    // Makes spec and the table of the asked precision current (the other precision's is dropped).
    void SetFilter(const CResamplingFilterSpec& spec, bool doubleCoefficients);
    const CResamplingFilterSpec& GetSpec() const { return *this; }
    bool UsesDoubleCoefficients() const { return static_cast<bool>(doubleCoefficients); }

    CCountedPtr<CFloatFilterConstant> floatCoefficients;
    CCountedPtr<CDoubleFilterConstant> doubleCoefficients;
};
