#include "audio-toolbox/Resampler.h"

#include <samplerate.h>
#include <speex/speex_resampler.h>

#include <algorithm>
#include <cmath>

namespace AudioToolboxInternal {

namespace {
// Chosen by measurement against the other sinc converters and libsoxr/speexdsp (see the
// resampler benchmark): flat to 18 kHz at 48 kHz and a 1 kHz THD+N below -90 dB.
constexpr int kConverterType = SRC_SINC_MEDIUM_QUALITY;
// Fixed rates: as flat and clean by the same measure, a table per rational ratio (48 to 96 kHz:
// two phases) instead of interpolating coefficients for every frame.
constexpr int kFixedQuality = 6;
}  // namespace

Resampler::~Resampler() { release(); }

bool Resampler::prepare(UInt32 channels, UInt32 sliceFrames, Pull pull, void* context) {
    release();
    int error = 0;
    mChannels = channels;
    mSliceFrames = sliceFrames;
    mPull = pull;
    mContext = context;
    mSlice.assign(size_t(channels) * sliceFrames, 0.0f);
    mState = src_callback_new(&Resampler::supply, kConverterType, int(channels), &error, this);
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

SincConverter::~SincConverter() { release(); }

bool SincConverter::prepare(UInt32 channels) {
    release();
    int error = 0;
    mChannels = channels;
    mState = src_new(kConverterType, int(channels), &error);
    return mState != nullptr;
}

bool SincConverter::prepareFixed(UInt32 channels, Float64 inRate, Float64 outRate) {
    release();
    const auto in = spx_uint32_t(std::llround(inRate)), out = spx_uint32_t(std::llround(outRate));
    if (channels == 0 || in == 0 || out == 0 || double(in) != inRate || double(out) != outRate) return false;
    mChannels = channels;
    for (UInt32 c = 0; c < channels; ++c) {
        int error = 0;
        SpeexResamplerState* state = speex_resampler_init(1, in, out, kFixedQuality, &error);
        if (state == nullptr) {
            release();
            return false;
        }
        speex_resampler_set_input_stride(state, channels);
        speex_resampler_set_output_stride(state, channels);
        speex_resampler_skip_zeros(state);
        mFixed.push_back(state);
    }
    return true;
}

void SincConverter::release() {
    if (mState) src_delete(mState);
    mState = nullptr;
    for (SpeexResamplerState* state : mFixed) speex_resampler_destroy(state);
    mFixed.clear();
}

void SincConverter::reset() {
    if (mState) src_reset(mState);
    for (SpeexResamplerState* state : mFixed) {
        speex_resampler_reset_mem(state);
        speex_resampler_skip_zeros(state);
    }
}

long SincConverter::process(double ratio, const float* in, long inFrames, long& used, float* out, long outFrames) {
    used = 0;
    if (!mFixed.empty()) {
        // Every channel takes and gives as many frames as the first.
        spx_uint32_t inCount = 0, outCount = 0;
        for (UInt32 c = 0; c < mChannels; ++c) {
            inCount = spx_uint32_t(std::max(inFrames, 0L));
            outCount = spx_uint32_t(std::max(outFrames, 0L));
            if (speex_resampler_process_float(mFixed[c], 0, in + c, &inCount, out + c, &outCount) != RESAMPLER_ERR_SUCCESS)
                return -1;
        }
        used = long(inCount);
        return long(outCount);
    }
    if (!mState) return -1;
    ratio = std::clamp(ratio, 1.0 / 256.0, 256.0);
    // A step to the new ratio: without it the converter would glide from the last one across the
    // call, and the input it consumes would no longer follow from the ratio alone.
    if (src_set_ratio(mState, ratio) != 0) return -1;
    SRC_DATA data{};
    data.data_in = in;
    data.input_frames = inFrames;
    data.data_out = out;
    data.output_frames = outFrames;
    data.src_ratio = ratio;
    data.end_of_input = 0;
    if (src_process(mState, &data) != 0) return -1;
    used = data.input_frames_used;
    return data.output_frames_gen;
}

}  // namespace AudioToolboxInternal
