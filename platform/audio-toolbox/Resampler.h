#pragma once
// Internal: sample-rate conversion of interleaved float through libsamplerate, pulling its input
// in fixed slices. prepare() allocates (a non-audio thread); read() allocates nothing and is
// repeatable: the same input gives the same output after prepare() or reset().

#include "core-foundation/MacTypes.h"

#include <vector>

struct SRC_STATE_tag;

namespace AudioToolboxInternal {

class Resampler {
public:
    // Fills frames of interleaved input; false when no input could be had (silence is used).
    using Pull = bool (*)(void* context, float* interleaved, UInt32 frames);

    Resampler() = default;
    ~Resampler();
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    bool prepare(UInt32 channels, UInt32 sliceFrames, Pull pull, void* context);
    void release();
    void reset();
    bool prepared() const { return mState != nullptr; }

    // Produces frames of output at ratio = output rate / input rate.
    void read(double ratio, float* interleaved, UInt32 frames);

private:
    static long supply(void* data, float** audio);

    SRC_STATE_tag* mState = nullptr;
    std::vector<float> mSlice;
    UInt32 mChannels = 0;
    UInt32 mSliceFrames = 0;
    Pull mPull = nullptr;
    void* mContext = nullptr;
};

}  // namespace AudioToolboxInternal
