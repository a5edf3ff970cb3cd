// Build selection of the sample loops. A kernel unit can exist in builds 0 to 3; every
// dispatcher owns a table of four build slots and calls the first non-null slot, searching
// down from the preferred build and then up. This program carries build 3 only.
#pragma once

#include <cstdint>

struct USOUNDLOOPS;  // tag of the sample-loop kernel unit

template <class Unit>
struct TMultiBuildSelector {
    // Build tried first; 3 for the life of the process. Read on every call, from any
    // thread; only tests change it (before the calls they make).
    static int32_t sPreferredBuild;
    // Description text per build, null where the build is not provided.
    static char const* const sDescriptions[4];
};

template <>
int32_t TMultiBuildSelector<USOUNDLOOPS>::sPreferredBuild;
template <>
char const* const TMultiBuildSelector<USOUNDLOOPS>::sDescriptions[4];

extern char const __USOUNDLOOPS_ABD_0[];
extern char const __USOUNDLOOPS_ABD_3[];

template <class Record>
using USLKernel = void (*)(Record*);

// Four build slots, index = build.
template <class Record>
using USLBuildSlots = USLKernel<Record>[4];

// The slot to call for a preferred build: down from min(preferred, 3), then up to 3.
// Null when all four are empty. A negative preference acts as 0.
template <class Record>
inline USLKernel<Record> USLSelectBuild(USLKernel<Record> const (&slots)[4], int32_t preferred)
{
    int32_t p = preferred < 3 ? preferred : 3;
    if (p < 0)
        p = 0;
    for (int32_t k = p; k >= 0; --k)
        if (slots[k])
            return slots[k];
    for (int32_t k = p + 1; k <= 3; ++k)
        if (slots[k])
            return slots[k];
    return nullptr;
}

// Calls at most one kernel with the record; nothing when no slot holds one.
template <class Record>
inline void USLCallPreferredBuild(USLKernel<Record> const (&slots)[4], Record* pars)
{
    if (USLKernel<Record> k = USLSelectBuild(slots, TMultiBuildSelector<USOUNDLOOPS>::sPreferredBuild))
        k(pars);
}
