#pragma once
// Internal: buffers of the units in any supported linear-PCM format, and the conversions to and
// from planar float through which every unit works. Allocation happens in allocate() only (a
// non-audio thread); the conversions run on audio threads.

#include "core-audio/CoreAudioTypes.h"

#include <cstddef>
#include <vector>

namespace AudioToolboxInternal {

constexpr UInt32 kMaxChannels = 64;

// Linear PCM, native endian, packed; 32-bit float or 16/32-bit signed integer; 1 to 64 channels.
bool isSupportedFormat(const AudioStreamBasicDescription& f);
AudioStreamBasicDescription canonicalFormat(Float64 sampleRate, UInt32 channels, bool interleaved = false);
bool sameFormat(const AudioStreamBasicDescription& a, const AudioStreamBasicDescription& b);
inline bool isNonInterleaved(const AudioStreamBasicDescription& f) {
    return (f.mFormatFlags & kAudioFormatFlagIsNonInterleaved) != 0;
}

// Planar float storage: channels x frames.
class PlanarBuffer {
public:
    void allocate(UInt32 channels, UInt32 frames);
    float* const* planes() const { return mPlanes.data(); }
    float* plane(UInt32 c) const { return mPlanes[c]; }
    UInt32 channels() const { return UInt32(mPlanes.size()); }
    UInt32 capacity() const { return mFrames; }
    void clear(UInt32 frames);

private:
    std::vector<float> mStorage;
    std::vector<float*> mPlanes;
    UInt32 mFrames = 0;
};

// An AudioBufferList with its own storage for a format.
class PcmBuffer {
public:
    void allocate(const AudioStreamBasicDescription& format, UInt32 maxFrames);
    // The list sized for frames (at most the capacity).
    AudioBufferList* list(UInt32 frames);
    UInt32 capacity() const { return mFrames; }

private:
    std::vector<UInt8> mStorage;
    std::vector<UInt8> mListStorage;
    AudioStreamBasicDescription mFormat{};
    UInt32 mFrames = 0;
};

// Reads frames of a list in its format into planar float. Destination channel c takes source
// channel c; a mono source fills every destination channel; channels the source lacks are zero.
void readPlanar(const AudioStreamBasicDescription& format, const AudioBufferList* list, UInt32 frames,
                float* const* planes, UInt32 planeCount);
// The reverse, with the same channel rule.
void writePlanar(const float* const* planes, UInt32 planeCount, const AudioStreamBasicDescription& format,
                 AudioBufferList* list, UInt32 frames);
// Interleaved float, the form the resampler and the devices use.
void readInterleaved(const AudioStreamBasicDescription& format, const AudioBufferList* list, UInt32 frames,
                     float* interleaved, UInt32 channels);
void writeInterleaved(const float* interleaved, UInt32 channels, const AudioStreamBasicDescription& format,
                      AudioBufferList* list, UInt32 frames);
void silence(const AudioStreamBasicDescription& format, AudioBufferList* list, UInt32 frames);

}  // namespace AudioToolboxInternal
