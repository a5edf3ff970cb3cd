// The audio graph of one mix. So far: the stream description of the application-audio inputs'
// ring buffers, the input slots' buffer allocation and the restart handler the slots' stream
// listeners take.
#pragma once

#include "core-audio/CoreAudioTypes.h"

#include <functional>
#include <mutex>
#include <string>

class CARingBuffer;

class NVTSAudioEngineGraph {
public:
    // Two channels of packed, non-interleaved 32-bit float at the sample rate (flags 41, one
    // frame per packet, 4 bytes per frame). The format id, bytes per packet and the reserved
    // field keep what they held.
    // Threads: any thread (a pure function).
    static void GetStreamDescriptionForAppAudioRingBuffer(AudioStreamBasicDescription& description, Float64 sampleRate);

    // A list of bufferCount one-channel buffers of bytesPerBuffer bytes each, and a ring of as
    // many channels with a capacity of 20 x frames. Main thread; the caller owns both (defined
    // with the input slots).
    static void CreateInputBuffers(AudioBufferList** inputBuffer, CARingBuffer** ringBuffer, UInt32 bufferCount,
                                   UInt32 bytesPerBuffer, UInt32 bytesPerFrame, UInt32 frames);

    // Asked once for a rebuild when an input device's format changes; a slot's stream listener
    // (a CoreAudio notification thread) takes it out under the mutex.
    std::function<void(const std::string&)> mStreamChangedBlock;
    std::mutex mStreamChangedMutex;
    std::string mName;
};
