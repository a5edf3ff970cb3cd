// The common root of a mix's inputs, mixers and outputs: a running flag. The default start
// sets the flag and reports "not implemented"; classes that really start something override it.
// Threads: any thread (the flag is atomic).
#pragma once

#include "device-support/NVAVResult.h"
#include "device-support/NVAVTime.h"

#include <atomic>

class NVTSAudioUnitInterface {
public:
    virtual NVAVResult AudioUnitStart(NVAVTimestamp startTime) {
        (void)startTime;
        mAudioUnitRunning = true;
        return NVAVResult(NVAVResult::ErrNotImplemented);
    }
    virtual void AudioUnitStop() { mAudioUnitRunning = false; }
    virtual bool IsAudioUnitRunning() { return mAudioUnitRunning; }
    virtual ~NVTSAudioUnitInterface() = default;

protected:
    std::atomic<bool> mAudioUnitRunning{false};
};
