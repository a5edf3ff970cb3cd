#pragma once
// The host clock: monotonic nanoseconds (time base 1/1). Tests can replace it with a driven
// clock through platform/dispatch/Simulation.h; dispatch_time and dispatch_after use the same
// clock, as they do on the platform. Any thread.

#include <cstdint>

extern "C" {

typedef int kern_return_t;
// The IOKit stand-in defines KERN_SUCCESS too; either header may come first.
#ifndef KERN_SUCCESS
enum { KERN_SUCCESS = 0 };
#endif
enum { KERN_INVALID_ARGUMENT = 4 };

struct mach_timebase_info_data_t {
    uint32_t numer;
    uint32_t denom;
};
typedef mach_timebase_info_data_t* mach_timebase_info_t;

uint64_t mach_absolute_time(void);
kern_return_t mach_timebase_info(mach_timebase_info_t info);

}  // extern "C"
