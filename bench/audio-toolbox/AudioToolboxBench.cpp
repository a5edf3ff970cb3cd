// The multichannel mixer's render of nine buses per 512-frame cycle beside a plain summing loop,
// the converter from 44.1 to 48 kHz beside libsamplerate called directly, and CARingBuffer's
// store and fetch of a cycle beside a plain copy.

#include "audio-toolbox/AudioToolbox.h"

#include <benchmark/benchmark.h>
#include <samplerate.h>

#include <cmath>
#include <vector>

namespace {

// Frames one iteration asks for or copies. Each benchmark here reports iterations times this
// number as its items, so their items per second can be compared directly; at 48 kHz, 512 frames
// last about 10.7 ms.
constexpr UInt32 kFrames = 512;
constexpr UInt32 kBuses = 9;

// Input shared by the callbacks below. Its length is the most frames one call of source may ask
// for, since the copy there does not check the range.
std::vector<float> gSource(4096);

// Ignores the time stamp and copies the same opening samples of gSource on each call, into one
// buffer per channel, so the input costs little more than a copy.
OSStatus source(void*, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32 frames, AudioBufferList* io) {
    for (UInt32 b = 0; b < io->mNumberBuffers; ++b)
        std::copy_n(gSource.data(), frames, static_cast<float*>(io->mBuffers[b].mData));
    return noErr;
}

// The caller owns the unit and ends it with AudioComponentInstanceDispose.
AudioUnit make(OSType type, OSType subtype) {
    AudioComponentDescription d{type, subtype, kAudioUnitManufacturer_Apple, 0, 0};
    AudioUnit unit = nullptr;
    AudioComponentInstanceNew(AudioComponentFindNext(nullptr, &d), &unit);
    return unit;
}

// AudioBufferList declares room for one buffer only, so the storage is sized by hand for a header
// and two. The list points into this object's vectors: it is valid only while the object lives,
// and for at most 4096 frames.
struct StereoOut {
    StereoOut() : left(4096), right(4096), storage(offsetof(AudioBufferList, mBuffers) + 2 * sizeof(AudioBuffer)) {}
    // Rebuilt for each call, because a render may change the sizes or pointers in the list it was
    // given. For 512 frames each buffer holds one channel of 2048 bytes.
    AudioBufferList* list(UInt32 frames) {
        auto* l = reinterpret_cast<AudioBufferList*>(storage.data());
        l->mNumberBuffers = 2;
        AudioBuffer* b = l->mBuffers;
        b[0] = {1, frames * 4, left.data()};
        b[1] = {1, frames * 4, right.data()};
        return l;
    }
    std::vector<float> left, right;
    std::vector<UInt8> storage;
};

// A sine of peak 0.25 that repeats about every 628 samples; index 157 is close to its first peak.
void fillSource() {
    for (size_t i = 0; i < gSource.size(); ++i) gSource[i] = float(0.25 * std::sin(0.01 * double(i)));
}

void MixerNineBuses(benchmark::State& state) {
    fillSource();
    AudioUnit mixer = make(kAudioUnitType_Mixer, kAudioUnitSubType_MultiChannelMixer);
    const UInt32 buses = kBuses, on = 1;
    // Comes before the loop, which addresses input buses 0 to 8. The trailing 4 is the byte size
    // of a UInt32.
    AudioUnitSetProperty(mixer, kAudioUnitProperty_ElementCount, kAudioUnitScope_Input, 0, &buses, 4);
    AudioUnitSetProperty(mixer, kAudioUnitProperty_MeteringMode, kAudioUnitScope_Output, 0, &on, 4);
    // The final false means not interleaved: one buffer per channel, which is the layout StereoOut
    // provides.
    const auto format = CAStreamBasicDescription(48000, 2, CAStreamBasicDescription::kPCMFormatFloat32, false);
    AudioUnitSetProperty(mixer, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, &format, sizeof format);
    for (UInt32 b = 0; b < kBuses; ++b) {
        AudioUnitSetProperty(mixer, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, b, &format, sizeof format);
        AURenderCallbackStruct cb{&source, nullptr};
        AudioUnitSetProperty(mixer, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, b, &cb, sizeof cb);
        // The same gain as the 0.5f factor in PlainSumNineBuses, so both scale their buses alike.
        AudioUnitSetParameter(mixer, kMultiChannelMixerParam_Volume, kAudioUnitScope_Input, b, 0.5f, 0);
    }
    AudioUnitInitialize(mixer);
    StereoOut out;
    AudioTimeStamp time{};
    time.mFlags = kAudioTimeStampSampleTimeValid;
    for (auto _ : state) {
        AudioUnitRenderActionFlags flags = 0;
        AudioUnitRender(mixer, &flags, &time, 0, kFrames, out.list(kFrames));
        // Sample time runs 0, 512, 1024 and so on, so each render asks for a new cycle and not the
        // previous one again.
        time.mSampleTime += kFrames;
        benchmark::DoNotOptimize(out.left.data());
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
    AudioComponentInstanceDispose(mixer);
}
BENCHMARK(MixerNineBuses);

// The least any mixer does: nine stereo buses copied in, scaled and summed.
void PlainSumNineBuses(benchmark::State& state) {
    fillSource();
    // Both channels lie in one vector, left in 0 to 511 and right in 512 to 1023, so a single loop
    // scales and sums them.
    std::vector<float> bus(kFrames * 2), sum(kFrames * 2);
    for (auto _ : state) {
        std::fill(sum.begin(), sum.end(), 0.0f);
        for (UInt32 b = 0; b < kBuses; ++b) {
            std::copy_n(gSource.data(), kFrames, bus.data());
            std::copy_n(gSource.data(), kFrames, bus.data() + kFrames);
            for (size_t i = 0; i < sum.size(); ++i) sum[i] += bus[i] * 0.5f;
        }
        benchmark::DoNotOptimize(sum.data());
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(PlainSumNineBuses);

// Items are output frames: 512 frames at 48 kHz use about 470 input frames at 44.1 kHz.
void Converter44To48(benchmark::State& state) {
    fillSource();
    AudioUnit converter = make(kAudioUnitType_FormatConverter, kAudioUnitSubType_AUConverter);
    const auto in = CAStreamBasicDescription(44100, 2, CAStreamBasicDescription::kPCMFormatFloat32, false);
    const auto outFormat = CAStreamBasicDescription(48000, 2, CAStreamBasicDescription::kPCMFormatFloat32, false);
    AudioUnitSetProperty(converter, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, &in, sizeof in);
    AudioUnitSetProperty(converter, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, &outFormat, sizeof outFormat);
    AURenderCallbackStruct cb{&source, nullptr};
    AudioUnitSetProperty(converter, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, &cb, sizeof cb);
    AudioUnitInitialize(converter);
    StereoOut out;
    AudioTimeStamp time{};
    for (auto _ : state) {
        AudioUnitRenderActionFlags flags = 0;
        AudioUnitRender(converter, &flags, &time, 0, kFrames, out.list(kFrames));
        time.mSampleTime += kFrames;
        benchmark::DoNotOptimize(out.left.data());
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
    AudioComponentInstanceDispose(converter);
}
BENCHMARK(Converter44To48);

// libsamplerate alone, with the converter's quality and the same 512-frame input slices.
long supply(void*, float** data) {
    // Static because libsamplerate reads through the returned pointer after this function has
    // ended.
    static std::vector<float> interleaved(1024);
    // Writes each sample to both channels: sample 1 goes to slots 2 and 3.
    for (size_t i = 0; i < 512; ++i) interleaved[2 * i] = interleaved[2 * i + 1] = gSource[i];
    *data = interleaved.data();
    // Counted in frames, not floats: 512 frames are the 1024 floats above.
    return 512;
}

void LibsamplerateDirect44To48(benchmark::State& state) {
    fillSource();
    int error = 0;
    SRC_STATE* src = src_callback_new(&supply, SRC_SINC_FASTEST, 2, &error, nullptr);
    std::vector<float> out(kFrames * 2);
    for (auto _ : state) {
        // The ratio is output over input, about 1.088. A read uses about 470 of the 512 frames
        // supplied, and the state keeps the rest, so some reads need no new slice.
        src_callback_read(src, 48000.0 / 44100.0, kFrames, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
    src_delete(src);
}
BENCHMARK(LibsamplerateDirect44To48);

void RingStoreFetch(benchmark::State& state) {
    fillSource();
    CARingBuffer ring;
    // Two channels of 4 bytes a frame, with room for 20 cycles (10240 frames); time soon runs past
    // that, so the stores reuse the space.
    ring.Allocate(2, 4, 20 * kFrames);
    StereoOut in, out;
    std::copy_n(gSource.data(), kFrames, in.left.data());
    std::copy_n(gSource.data(), kFrames, in.right.data());
    SInt64 time = 0;
    for (auto _ : state) {
        // Stored before the fetch of the same time range, so the fetch finds its frames in the
        // ring.
        ring.Store(in.list(kFrames), kFrames, time);
        ring.Fetch(out.list(kFrames), kFrames, time);
        time += kFrames;
        benchmark::DoNotOptimize(out.left.data());
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(RingStoreFetch);

void PlainCopyStereo(benchmark::State& state) {
    fillSource();
    StereoOut in, ring, out;
    for (auto _ : state) {
        std::copy_n(in.left.data(), kFrames, ring.left.data());
        std::copy_n(in.right.data(), kFrames, ring.right.data());
        // Makes the compiler treat the middle buffers as really written and read, so it cannot
        // merge the two copies into one.
        benchmark::ClobberMemory();
        std::copy_n(ring.left.data(), kFrames, out.left.data());
        std::copy_n(ring.right.data(), kFrames, out.right.data());
        benchmark::DoNotOptimize(out.left.data());
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(PlainCopyStereo);

}  // namespace
