// Names of the stages at which the latency of a media frame is measured.
//
// Threads: any thread.
#pragma once

#include <cstdint>

class CTSLatencyTraits {
public:
    using CheckpointCode = int32_t;
    // "None", "SampleTaken", ... "ForwarderAccepted" for 0 to 19; "<Unknown>" otherwise.
    static const char* GetName(CheckpointCode code);
};
