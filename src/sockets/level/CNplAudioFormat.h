// The stream format the RMS and ducking filters are built for.
//
// Threads: a plain value.
#pragma once

#include <cstdint>

struct CNplAudioFormat {
    int32_t sampleRate = 0;
    int8_t channels = 0;
};
