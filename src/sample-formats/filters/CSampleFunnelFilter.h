// The per-sample filter a funnel passes every normalised sample through (full scale -1 to +1).
// Counted and shared: each funnel holding one keeps one reference. The base is the identity.
//
// Threads: Apply is called by the thread that runs the funnel, one call per sample, never
// concurrently; references may be taken and dropped from any thread.
#pragma once

#include "portable-core/objects/CCountedObject.h"

class CSampleFunnelFilter : public virtual CCountedObject {
public:
    ~CSampleFunnelFilter() override = default;
    // The filtered value; may lie outside -1 .. +1 and may change the filter's own state.
    virtual double Apply(double sample) { return sample; }
};
