// The format of captured application audio on its way to the graphs: what the capture layer
// lays its blocks out in and the graphs' application-audio rings hold.
#pragma once

#include "core-audio/CoreAudioTypes.h"

struct NVTSAppAudioFormat {
    // Two channels of packed, non-interleaved 32-bit float at the sample rate (flags 41, one
    // frame per packet, 4 bytes per frame). The format id, bytes per packet and the reserved
    // field keep what they held. Any thread (a pure function).
    static void GetStreamDescriptionForAppAudioRingBuffer(AudioStreamBasicDescription& description, Float64 sampleRate);
};
