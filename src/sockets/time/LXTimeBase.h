// A media time base in integer time: unit n of the stream begins at era + n * unit.
//
// Threads: a plain value.
#pragma once

#include "sockets/time/LXDuration.h"
#include "sockets/time/LXTimeStamp.h"

struct LXTimeBase {
    LXTimeStamp era;
    LXDuration unit;
};
