// The statistics record of one pin's queue. The requester prepares it; the pin sets its type,
// the manager the input flag and the index, and the queues fill the frame rate and the queue
// delay.
//
// Threads: a value.
#pragma once

#include "device-support/NVAVTime.h"

#include <cstdint>

struct NVAVQueueStatistics {
    int32_t pinType = 0;
    bool isInput = false;
    int32_t pinIndex = -1;
    // Buffers per second, measured over the time stamps of the buffers added.
    double frameRateFps = 0.0;
    int64_t bufferedItems = 0;
    int64_t bufferedBytes = 0;
    int64_t maxItems = 0;
    int64_t maxBytes = 0;
    // Microseconds of media the queue holds before it reaches its consumer.
    int64_t queueDelayUs = 0;
    NVAVTimestamp firstTimestamp{-1};
    NVAVTimestamp lastTimestamp{-1};
    int64_t reserved = 0;
};
