// The speech node "Vocara": one 512-frame stereo block at 48 kHz rendered through the unit
// (pull, enhancement, pass-on), beside speexdsp's preprocessor called directly on the same
// amount of audio. "period" is the time per block as a fraction of the block's 10.67 ms;
// "allocations" must stay 0.

#include "audio-toolbox/AudioToolbox.h"
#include "mixing-engine/NVTSDenoiseAudioUnit.h"
#include "portable-core/tests/AllocationCounter.h"

#include <benchmark/benchmark.h>
#include <speex/speex_preprocess.h>

#include <cmath>
#include <vector>

namespace {

// Renders a synthetic noisy tone through the denoise audio unit and, for comparison, through two
// speexdsp preprocessor states. Both benchmarks draw their signal from noisyTone, the first
// through the render callback during the loop, the second into int16 buffers filled beforehand.
// Both hand their iteration count to reportPeriod, so the two "period" figures can be compared
// directly. Unit setup follows a fixed order: register, find and instantiate, set formats and
// callback, initialise, render.
constexpr UInt32 kRate = 48000;
constexpr UInt32 kFrames = 512;
constexpr double kPeriodSeconds = double(kFrames) / kRate;

// A 1 kHz sine of amplitude 0.3 plus noise from a linear congruential generator whose state wraps
// modulo 2^32. The shift leaves 24 bits, which a float holds exactly, so the noise lies between
// -0.035 and 0.035. The caller keeps the state, which makes each run repeatable.
float noisyTone(UInt64 i, uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    const float noise = (float(state >> 8) / float(1u << 24) - 0.5f) * 0.07f;
    return noise + 0.3f * std::sin(2.0f * float(M_PI) * 1000.0f * float(i) / float(kRate));
}

OSStatus source(void* context, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32 frames,
                AudioBufferList* io) {
    auto* state = static_cast<uint32_t*>(context);
    for (UInt32 f = 0; f < frames; ++f) {
        // The tone restarts at frame 0 on every pull, while the noise carries on through the
        // context; every buffer gets the same value.
        const float v = noisyTone(f, *state);
        for (UInt32 c = 0; c < io->mNumberBuffers; ++c) static_cast<float*>(io->mBuffers[c].mData)[f] = v;
    }
    return noErr;
}

void reportPeriod(benchmark::State& state) {
    // The rate divides the audio time by the elapsed time, and the inversion turns that over: 1000
    // blocks are 10.67 s of audio, so 0.1067 s of work reports 0.01.
    state.counters["period"] = benchmark::Counter(double(state.iterations()) * kPeriodSeconds,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_VocaraNodeStereoBlock(benchmark::State& state) {
    // Registration comes first, because the component search below can find only what is
    // registered.
    registerDenoiseAudioUnit();
    const AudioComponentDescription description = DenoiseAudioUnitComponentDescription();
    AudioUnit unit = nullptr;
    AudioComponentInstanceNew(AudioComponentFindNext(nullptr, &description), &unit);
    AudioStreamBasicDescription format{};
    format.mSampleRate = kRate;
    format.mFormatID = kAudioFormatLinearPCM;
    format.mFormatFlags = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked | kAudioFormatFlagIsNonInterleaved;
    // With non-interleaved audio these sizes describe one channel's buffer, so a frame is one
    // 4-byte float although there are two channels.
    format.mBytesPerPacket = format.mBytesPerFrame = 4;
    format.mFramesPerPacket = 1;
    format.mChannelsPerFrame = 2;
    format.mBitsPerChannel = 32;
    for (AudioUnitScope scope : {kAudioUnitScope_Input, kAudioUnitScope_Output})
        AudioUnitSetProperty(unit, kAudioUnitProperty_StreamFormat, scope, 0, &format, sizeof format);
    uint32_t noise = 5;
    // The unit keeps this pointer to the local noise state and is disposed of before the function
    // returns, so the pointer stays valid for every pull.
    AURenderCallbackStruct callback{&source, &noise};
    AudioUnitSetProperty(unit, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, &callback,
                         sizeof callback);
    if (AudioUnitInitialize(unit) != noErr) state.SkipWithError("the unit does not initialise");

    std::vector<float> left(kFrames), right(kFrames);
    // AudioBufferList declares room for one buffer only; the extra AudioBuffer behind it holds the
    // second channel.
    alignas(AudioBufferList) unsigned char storage[sizeof(AudioBufferList) + sizeof(AudioBuffer)];
    auto* list = reinterpret_cast<AudioBufferList*>(storage);
    AudioTimeStamp time{};
    time.mFlags = kAudioTimeStampSampleTimeValid;
    // Counting begins after setup, so allocations made while creating and initialising the unit
    // stay out of the total.
    AllocationCounting::resetTotal();
    AllocationCounting::countOnThisThread(true);
    for (auto _ : state) {
        // The list is filled in again on each pass, since a render call may change its buffer
        // pointers and sizes.
        list->mNumberBuffers = 2;
        list->mBuffers[0] = {1, kFrames * 4, left.data()};
        list->mBuffers[1] = {1, kFrames * 4, right.data()};
        AudioUnitRenderActionFlags flags = 0;
        benchmark::DoNotOptimize(AudioUnitRender(unit, &flags, &time, 0, kFrames, list));
        time.mSampleTime += kFrames;
    }
    AllocationCounting::countOnThisThread(false);
    state.counters["allocations"] = double(AllocationCounting::total());
    reportPeriod(state);
    AudioUnitUninitialize(unit);
    AudioComponentInstanceDispose(unit);
}
BENCHMARK(BM_VocaraNodeStereoBlock);

// speexdsp alone: two channels of 10 ms int16 frames, 512/480 of them per block on average.
void BM_SpeexPreprocessorDirectStereoBlock(benchmark::State& state) {
    constexpr int kFrame = kRate / 100;
    SpeexPreprocessState* channels[2];
    std::vector<spx_int16_t> data[2];
    uint32_t noise = 5;
    // Each channel needs its own state, because the preprocessor adapts to the stream it is given.
    // The noise state runs on from the first channel into the second.
    for (int c = 0; c < 2; ++c) {
        channels[c] = speex_preprocess_state_init(kFrame, kRate);
        int on = 1;
        speex_preprocess_ctl(channels[c], SPEEX_PREPROCESS_SET_DENOISE, &on);
        data[c].resize(kFrame);
        // The signal peaks below 0.335, about 10,977 after scaling, so the conversion to int16
        // cannot overflow.
        for (int i = 0; i < kFrame; ++i) data[c][i] = spx_int16_t(noisyTone(UInt64(i), noise) * 32767.0f);
    }
    UInt64 samples = 0;
    for (auto _ : state) {
        // Whole frames for the block's 512 samples, carried over so the average matches.
        const UInt64 framesBefore = samples / kFrame;
        // The first pass goes from 0 to 512 samples and runs one 480-sample frame; the fifteenth
        // goes from 7168 to 7680 and runs two, giving 16 frames in 15 blocks.
        samples += kFrames;
        for (UInt64 f = framesBefore; f < samples / kFrame; ++f)
            for (int c = 0; c < 2; ++c) benchmark::DoNotOptimize(speex_preprocess_run(channels[c], data[c].data()));
    }
    reportPeriod(state);
    for (auto* channel : channels) speex_preprocess_state_destroy(channel);
}
BENCHMARK(BM_SpeexPreprocessorDirectStereoBlock);

}  // namespace
