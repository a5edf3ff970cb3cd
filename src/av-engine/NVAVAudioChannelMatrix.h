// An 8 x 8 on/off routing table from input channels (rows) to output channels (columns), and the
// mix of one float audio buffer into another through it.
//
// Threads: a value; the owner serialises changes and mixes. ApplyMix allocates nothing.
#pragma once

#include "device-support/NVAVResult.h"

#include <memory>

class NVAVAudioBuffer;

class NVAVAudioChannelMatrix {
public:
    static constexpr unsigned kMaxChannels = 8;

    void Reset();
    // Does nothing when either channel is above 7.
    void SetChannelNode(unsigned input, unsigned output, bool on);
    bool GetChannelNode(unsigned input, unsigned output) const
    {
        return input < kMaxChannels && output < kMaxChannels && m_nodes[input][output];
    }
    // Clears destination and adds each routed source sample into it (unscaled). Both buffers
    // must be float, of at most 8 channels and hold the same number of frames: else -9 (format)
    // or -6 (frame counts, which wins), and the destination stays unchanged. The source is read
    // under its read lock, the destination written under its write lock.
    NVAVResult ApplyMix(std::shared_ptr<NVAVAudioBuffer> source, std::shared_ptr<NVAVAudioBuffer> destination) const;

private:
    bool m_nodes[kMaxChannels][kMaxChannels] = {};
};
