// Buffer sizes of the mixing engine in milliseconds. A plain value; GUI thread.
#pragma once

#include <chrono>
#include <cstdint>

using NVTSMilliseconds = std::chrono::duration<uint32_t, std::milli>;

// All four sizes share one type, so swapped constructor arguments compile without complaint; keep
// to the order input, output, mixer, audio filter.
class NVTSEngineBufferSetting {
public:
    NVTSEngineBufferSetting() = default;
    NVTSEngineBufferSetting(NVTSMilliseconds input, NVTSMilliseconds output, NVTSMilliseconds mixer,
                            NVTSMilliseconds audioFilter)
        : mInputBufferSizeMSec(input),
          mOutputBufferSizeMSec(output),
          mMixerBufferSizeMSec(mixer),
          mAudioFilterBufferSizeMSec(audioFilter)
    {
    }

    // These defaults hold for a default-constructed setting; the four-argument constructor
    // overrides them all.
    NVTSMilliseconds mInputBufferSizeMSec{30};
    NVTSMilliseconds mOutputBufferSizeMSec{30};
    NVTSMilliseconds mMixerBufferSizeMSec{30};
    NVTSMilliseconds mAudioFilterBufferSizeMSec{10};
};
