// A specced constant: an immutable object computed from a small spec and shared by everyone who
// asks for the same spec. Each constant type has one process-wide cache (a size-balanced tree in
// an application variable, so every module of the process shares it) guarded by a lock in
// another application variable. A missing constant is built under that lock; threads asking
// meanwhile sleep on the lock. Cached constants stay until the process ends.
//
// Threads: Get from any thread (not audio threads: it may build and allocate).
#pragma once

#include "sample-loops/CResamplingFilterSpec.h"
#include "sample-loops/TResamplingFilterCoefficients.h"
#include "sockets/rate/TTreap.h"

#include "portable-core/objects/CCountedObject.h"
#include "portable-core/objects/CCountedPtr.h"

// Field by field: window address (unsigned), L, M, N (signed), cutoff scale (less goes left,
// any other unequal value, NaN included, goes right).
template <>
struct TTreapCompositeKey<CResamplingFilterSpec> {
    static int Compare(const CResamplingFilterSpec& a, const CResamplingFilterSpec& b)
    {
        const auto wa = reinterpret_cast<uintptr_t>(a.windowFunction), wb = reinterpret_cast<uintptr_t>(b.windowFunction);
        if (wa != wb)
            return wa < wb ? -1 : 1;
        if (a.interpolation != b.interpolation)
            return a.interpolation < b.interpolation ? -1 : 1;
        if (a.decimation != b.decimation)
            return a.decimation < b.decimation ? -1 : 1;
        if (a.tapsPerPhase != b.tapsPerPhase)
            return a.tapsPerPhase < b.tapsPerPhase ? -1 : 1;
        if (a.cutoffScale < b.cutoffScale)
            return -1;
        return a.cutoffScale == b.cutoffScale ? 0 : 1;
    }
};

template <class T>
class TSpeccedConstant : public T, public virtual CCountedObject {
public:
    using Tree = TTreap<CResamplingFilterSpec, CCountedPtr<TSpeccedConstant>>;

    explicit TSpeccedConstant(const CResamplingFilterSpec& spec) : T(spec) {}
    ~TSpeccedConstant() override = default;

    // The constant for spec, built on the first request. Throws what the build throws (the
    // cache is then unchanged).
    static CCountedPtr<TSpeccedConstant> Get(const CResamplingFilterSpec& spec);
    // How many constants were built in this process (for tests and benchmarks).
    static int32_t BuildCount();
};

using CFloatFilterConstant = TSpeccedConstant<TResamplingFilterCoefficients<float, double>>;
using CDoubleFilterConstant = TSpeccedConstant<TResamplingFilterCoefficients<double, double>>;

extern template class TSpeccedConstant<TResamplingFilterCoefficients<float, double>>;
extern template class TSpeccedConstant<TResamplingFilterCoefficients<double, double>>;
