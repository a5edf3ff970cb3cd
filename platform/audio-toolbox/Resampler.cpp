#include "audio-toolbox/Resampler.h"

#include <samplerate.h>

#include <algorithm>

namespace AudioToolboxInternal {

Resampler::~Resampler() { release(); }

bool Resampler::prepare(UInt32 channels, UInt32 sliceFrames, Pull pull, void* context) {
    release();
    int error = 0;
    mChannels = channels;
    mSliceFrames = sliceFrames;
    mPull = pull;
    mContext = context;
    mSlice.assign(size_t(channels) * sliceFrames, 0.0f);
    mState = src_callback_new(&Resampler::supply, SRC_SINC_FASTEST, int(channels), &error, this);
    return mState != nullptr;
}

void Resampler::release() {
    if (mState) src_delete(mState);
    mState = nullptr;
}

void Resampler::reset() {
    if (mState) src_reset(mState);
}

long Resampler::supply(void* data, float** audio) {
    auto* self = static_cast<Resampler*>(data);
    if (!self->mPull(self->mContext, self->mSlice.data(), self->mSliceFrames))
        std::fill(self->mSlice.begin(), self->mSlice.end(), 0.0f);
    *audio = self->mSlice.data();
    return long(self->mSliceFrames);
}

void Resampler::read(double ratio, float* interleaved, UInt32 frames) {
    long done = 0;
    if (mState) {
        ratio = std::clamp(ratio, 1.0 / 256.0, 256.0);
        while (done < long(frames)) {
            const long n = src_callback_read(mState, ratio, long(frames) - done, interleaved + size_t(done) * mChannels);
            if (n <= 0) break;
            done += n;
        }
    }
    std::fill(interleaved + size_t(done) * mChannels, interleaved + size_t(frames) * mChannels, 0.0f);
}

}  // namespace AudioToolboxInternal
