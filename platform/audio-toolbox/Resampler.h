#pragma once
// Internal: sample-rate conversion of interleaved float through libsamplerate.
//
// Resampler pulls its input in fixed slices (the output unit). prepare() allocates (a non-audio
// thread); read() allocates nothing and is repeatable: the same input gives the same output after
// prepare() or reset().

#include "core-foundation/MacTypes.h"

#include <vector>

struct SRC_STATE_tag;
struct SpeexResamplerState_;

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

// SincConverter is driven by push (the converter and varispeed units): the caller hands input and
// asks for output at a ratio held constant for the call. The first output frame after reset() is
// the first input frame (the converter looks ahead instead of delaying), so a caller that counts
// input positions knows which input each output frame stands for. prepare() allocates (a
// non-audio thread); process() and reset() allocate nothing, and the same input gives the same
// output after prepare() or reset().
//
// Prepared for two fixed rates, it converts between just those (the ratio given to process is
// then not read) with a filter table computed once, at a tenth of the cost of the variable one:
// the plain converter of every mix input whose device runs at another rate than the mix.
class SincConverter {
public:
    SincConverter() = default;
    ~SincConverter();
    SincConverter(const SincConverter&) = delete;
    SincConverter& operator=(const SincConverter&) = delete;

    bool prepare(UInt32 channels);
    bool prepareFixed(UInt32 channels, Float64 inRate, Float64 outRate);
    void release();
    void reset();
    bool prepared() const { return mState != nullptr || fixedRatio(); }
    bool fixedRatio() const { return !mFixed.empty(); }

    // Converts at ratio = output rate / input rate. Reads up to inFrames (sets used), writes up
    // to outFrames; returns the frames written, or -1 on an error. It keeps what it took of the
    // input and needs input some frames beyond the last output it can give.
    long process(double ratio, const float* in, long inFrames, long& used, float* out, long outFrames);

private:
    SRC_STATE_tag* mState = nullptr;
    // One per channel: speexdsp's reset clears only the first channel's history of a state of
    // several.
    std::vector<SpeexResamplerState_*> mFixed;
    UInt32 mChannels = 0;
};

}  // namespace AudioToolboxInternal
