// The interface of units whose output is pulled: the consumer first lets the unit discard input
// older than it needs, then pulls a duration or a number of frames of audio.
//
// Threads: the consumer's audio thread.
#pragma once

#include "device-support/NVAVResult.h"
#include "device-support/NVAVTime.h"

#include <cstdint>
#include <memory>

class NVAVAudioBuffer;
using NVAVAudioBufferPtr = std::shared_ptr<NVAVAudioBuffer>;

class NVAVUnitPullInterface {
public:
    virtual ~NVAVUnitPullInterface() = default;
    virtual NVAVResult RequestAudioFrame(const NVAVTimestamp& time, const NVAVDuration& duration, int index) = 0;
    virtual NVAVResult PullAudioFrame(const NVAVTimestamp& time, NVAVAudioBufferPtr* output,
                                      const NVAVDuration& duration, int index) = 0;
    virtual NVAVResult PullAudioFrame(const NVAVTimestamp& time, NVAVAudioBufferPtr* output, int64_t frames,
                                      int index) = 0;
};
