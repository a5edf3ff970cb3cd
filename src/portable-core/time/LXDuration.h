// A length of time of the streaming layers: signed 64-bit nanoseconds.
//
// Threads: a plain value.
#pragma once

#include <cstdint>

struct LXDuration {
    int64_t nanoseconds = 0;
};
