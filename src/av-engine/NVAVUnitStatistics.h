// The queue statistics of one unit's pins: the input pins' records, then the output pins'.
//
// Threads: a value.
#pragma once

#include "av-engine/NVAVQueueStatistics.h"

#include <vector>

struct NVAVUnitStatistics {
    std::vector<NVAVQueueStatistics> inputs;
    std::vector<NVAVQueueStatistics> outputs;
};
