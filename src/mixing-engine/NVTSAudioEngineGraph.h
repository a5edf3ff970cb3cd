// The audio graph of one mix. Only the stream description of the application-audio inputs'
// ring buffers exists so far.
// Threads: any thread (a pure function).
#pragma once

#include "core-audio/CoreAudioTypes.h"

class NVTSAudioEngineGraph {
public:
    // Two channels of packed, non-interleaved 32-bit float at the sample rate (flags 41, one
    // frame per packet, 4 bytes per frame). The format id, bytes per packet and the reserved
    // field keep what they held.
    static void GetStreamDescriptionForAppAudioRingBuffer(AudioStreamBasicDescription& description, Float64 sampleRate);
};
