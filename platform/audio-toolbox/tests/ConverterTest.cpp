// The converter and varispeed units on their own, fed a sine by the time stamps they pull with:
// passing through at a rate of 1, moving into and out of resampling without a click or a jump
// in delay, and the quality of the resampling they do (THD+N of a 1 kHz sine, flatness).

#include "audio-toolbox/AudioToolbox.h"
#include "audio-toolbox/tests/SineMeasure.h"
#include "portable-core/tests/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

using sinemeasure::kPi;

// The input: a sine of the input position (the pulled sample time), on every channel.
struct SineSource {
    double frequency = 1000.0;
    double rate = 48000.0;
    double amplitude = 0.5;
    UInt32 pulls = 0;
    UInt32 pulledFrames = 0;
    Float64 lastEnd = -1;    // sample time after the last pull
    bool contiguous = true;  // every pull started where the last one ended

    float at(Float64 position) const { return float(amplitude * std::sin(2.0 * kPi * frequency * position / rate)); }

    static OSStatus render(void* context, AudioUnitRenderActionFlags*, const AudioTimeStamp* time, UInt32, UInt32 frames,
                           AudioBufferList* io)
    {
        auto* self = static_cast<SineSource*>(context);
        if (self->lastEnd >= 0 && time->mSampleTime != self->lastEnd) self->contiguous = false;
        self->lastEnd = time->mSampleTime + frames;
        ++self->pulls;
        self->pulledFrames += frames;
        for (UInt32 b = 0; b < io->mNumberBuffers; ++b) {
            auto* samples = static_cast<float*>(io->mBuffers[b].mData);
            for (UInt32 i = 0; i < frames; ++i) samples[i] = self->at(time->mSampleTime + i);
        }
        return noErr;
    }
};

AudioStreamBasicDescription floatFormat(Float64 rate, UInt32 channels)
{
    AudioStreamBasicDescription f{};
    f.mSampleRate = rate;
    f.mFormatID = kAudioFormatLinearPCM;
    f.mFormatFlags = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked | kAudioFormatFlagIsNonInterleaved;
    f.mBytesPerPacket = 4;
    f.mFramesPerPacket = 1;
    f.mBytesPerFrame = 4;
    f.mChannelsPerFrame = channels;
    f.mBitsPerChannel = 32;
    return f;
}

class Unit {
public:
    Unit(OSType subtype, Float64 inRate, Float64 outRate, SineSource& source, UInt32 channels = 2)
        : mChannels(channels), mPlanes(channels, std::vector<float>(4096))
    {
        AudioComponentDescription d{kAudioUnitType_FormatConverter, subtype, kAudioUnitManufacturer_Apple, 0, 0};
        EXPECT_EQ(AudioComponentInstanceNew(AudioComponentFindNext(nullptr, &d), &unit), noErr);
        const auto in = floatFormat(inRate, channels), out = floatFormat(outRate, channels);
        EXPECT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, &in, sizeof in), noErr);
        EXPECT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, &out, sizeof out),
                  noErr);
        AURenderCallbackStruct callback{&SineSource::render, &source};
        EXPECT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, &callback,
                                       sizeof callback),
                  noErr);
        EXPECT_EQ(AudioUnitInitialize(unit), noErr);
        mList.resize(offsetof(AudioBufferList, mBuffers) + sizeof(AudioBuffer) * channels);
    }
    ~Unit() { AudioComponentInstanceDispose(unit); }

    void setRate(float rate)
    {
        ASSERT_EQ(AudioUnitSetParameter(unit, kVarispeedParam_PlaybackRate, kAudioUnitScope_Global, 0, rate, 0), noErr);
    }

    // Renders the next block and appends the first channel to output; checks that every
    // channel carries the same audio.
    void render(UInt32 frames, std::vector<float>& output)
    {
        auto* list = reinterpret_cast<AudioBufferList*>(mList.data());
        list->mNumberBuffers = mChannels;
        for (UInt32 c = 0; c < mChannels; ++c) list->mBuffers[c] = {1, frames * 4, mPlanes[c].data()};
        AudioTimeStamp time{};
        time.mSampleTime = mTime;
        time.mFlags = kAudioTimeStampSampleTimeValid;
        AudioUnitRenderActionFlags flags = 0;
        ASSERT_EQ(AudioUnitRender(unit, &flags, &time, 0, frames, list), noErr);
        mTime += frames;
        output.insert(output.end(), mPlanes[0].begin(), mPlanes[0].begin() + frames);
        for (UInt32 c = 1; c < mChannels; ++c)
            ASSERT_TRUE(std::equal(mPlanes[0].begin(), mPlanes[0].begin() + frames, mPlanes[c].begin()));
    }

    // The next render's time jumps ahead (a device that stalled).
    void skip(Float64 frames) { mTime += frames; }

    AudioUnit unit = nullptr;

private:
    UInt32 mChannels;
    std::vector<std::vector<float>> mPlanes;
    std::vector<unsigned char> mList;
    Float64 mTime = 0;
};

// The largest deviation from a sine of frequency: what x[k] - 2cos(w)x[k-1] + x[k-2] leaves
// (zero for any sine of that frequency, whatever its phase or level; a step or a jump in delay
// shows at once). A sine 0.1% off the frequency leaves 2e-5 at an amplitude of 0.5.
double largestDiscontinuity(const std::vector<float>& x, double frequency, double rate, size_t from = 2)
{
    const double c = 2.0 * std::cos(2.0 * kPi * frequency / rate);
    double worst = 0;
    for (size_t k = std::max<size_t>(from, 2); k < x.size(); ++k)
        worst = std::max(worst, std::abs(double(x[k]) - c * x[k - 1] + double(x[k - 2])));
    return worst;
}

constexpr double kMinus80dB = 1e-4;

TEST(Converter, AtARateOfOneTheVarispeedPassesTheAudioThroughUnchangedWithOnePullABlock)
{
    SineSource source;
    Unit unit(kAudioUnitSubType_Varispeed, 48000, 48000, source);
    std::vector<float> out;
    out.reserve(20 * 512);
    AllocationCounting::resetTotal();
    AllocationCounting::countOnThisThread(true);
    for (int block = 0; block < 20; ++block) unit.render(512, out);
    AllocationCounting::countOnThisThread(false);
    EXPECT_EQ(AllocationCounting::total(), 0);
    EXPECT_EQ(source.pulls, 20u);
    EXPECT_TRUE(source.contiguous);
    for (size_t k = 0; k < out.size(); ++k) ASSERT_EQ(out[k], source.at(Float64(k))) << k;
}

// Drift correction moves a varispeed's rate from 1 to 1.001 (or 0.999) for a second and back:
// the sine goes on without a step, and back at 1 the unit passes the input through again,
// delayed by the drift it corrected, within one sample.
TEST(Converter, DriftCorrectionMovesTheVarispeedAwayFromOneAndBackWithoutAClickOrAJumpInDelay)
{
    struct Case {
        float rate;
        UInt32 frames;
    };
    for (const Case c : {Case{1.001f, 512}, Case{0.999f, 512}, Case{1.001f, 480}, Case{1.0005f, 64}}) {
        SCOPED_TRACE(testing::Message() << "rate " << c.rate << ", " << c.frames << " frames");
        SineSource source;
        Unit unit(kAudioUnitSubType_Varispeed, 48000, 48000, source);
        std::vector<float> out;
        const int before = 20, during = int(48000 / c.frames), after = 40;
        out.reserve(size_t(before + during + after) * c.frames);
        for (int block = 0; block < before; ++block) unit.render(c.frames, out);
        unit.setRate(c.rate);
        AllocationCounting::resetTotal();
        AllocationCounting::countOnThisThread(true);
        for (int block = 0; block < during; ++block) unit.render(c.frames, out);
        unit.setRate(1.0f);
        for (int block = 0; block < after; ++block) unit.render(c.frames, out);
        AllocationCounting::countOnThisThread(false);
        EXPECT_EQ(AllocationCounting::total(), 0);
        EXPECT_TRUE(source.contiguous);

        EXPECT_LT(largestDiscontinuity(out, 1000.0, 48000.0), kMinus80dB);
        // Back at 1: a copy of the input again, from a whole input frame on.
        const size_t tail = size_t(c.frames) * 10;
        const size_t first = out.size() - tail;
        const double drift = double(c.frames) * during * (double(c.rate) - 1.0);
        bool found = false;
        for (long shift = long(std::floor(drift)) - 2; shift <= long(std::ceil(drift)) + 2 && !found; ++shift) {
            bool equal = true;
            for (size_t k = first; k < out.size() && equal; ++k) equal = out[k] == source.at(Float64(long(k) + shift));
            if (equal) {
                found = true;
                EXPECT_LE(std::abs(double(shift) - drift), 1.0) << "shift " << shift << ", drift " << drift;
            }
        }
        EXPECT_TRUE(found) << "no longer passed through";
    }
}

// A 1 kHz sine converted between the rates devices and mixes run at, and through a varispeed at
// +-0.1%, against the ideal sine; the gain from 20 Hz to 18 kHz. None allocates while it renders,
// also when a render's time jumps and it starts over; a plain converter does not delay (output
// frame k stands for input position k times the rate ratio), before a jump and after it.
TEST(Converter, ResamplingKeepsTheSineCleanAndThePassbandFlatTo18kHz)
{
    struct Case {
        OSType subtype;
        double inRate, outRate;
        float rate;
    };
    const Case cases[] = {{kAudioUnitSubType_AUConverter, 44100, 48000, 1.0f},
                          {kAudioUnitSubType_AUConverter, 48000, 96000, 1.0f},
                          {kAudioUnitSubType_AUConverter, 96000, 48000, 1.0f},
                          {kAudioUnitSubType_AUConverter, 44100, 96000, 1.0f},
                          {kAudioUnitSubType_Varispeed, 48000, 48000, 1.001f},
                          {kAudioUnitSubType_Varispeed, 48000, 48000, 0.999f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.inRate << " to " << c.outRate << " at rate " << c.rate);
        const bool plain = c.subtype == kAudioUnitSubType_AUConverter;
        const auto measure = [&](double frequency, bool jump = false) {
            SineSource source;
            source.rate = c.inRate;
            source.frequency = frequency;
            Unit unit(c.subtype, c.inRate, c.outRate, source);
            if (c.rate != 1.0f) unit.setRate(c.rate);
            std::vector<float> out;
            out.reserve(100 * 512);
            AllocationCounting::resetTotal();
            AllocationCounting::countOnThisThread(true);
            for (int block = 0; block < 100; ++block) {
                if (jump && block == 50) unit.skip(48000);
                unit.render(512, out);
            }
            AllocationCounting::countOnThisThread(false);
            EXPECT_EQ(AllocationCounting::total(), 0);
            // After a jump: from a block past it, once the filter has filled again.
            const size_t from = jump ? 51 * 512 : 4096;
            return sinemeasure::fitSine(out.data(), from, out.size() - 512, frequency * c.rate, c.outRate);
        };
        const auto tone = measure(1000.0);
        EXPECT_LE(tone.thdnDb(), -90.0);
        RecordProperty("THD+N dB", std::to_string(tone.thdnDb()));
        if (plain) {
            EXPECT_NEAR(tone.phase, 0.0, 0.01) << "delayed by " << -tone.phase / (2 * kPi * 1000.0) * c.outRate << " frames";
            // Starting over after a jump in time: clean again a block later, and still undelayed
            // (the input moved as far as the output's time did).
            const auto jumped = measure(1000.0, true);
            EXPECT_LE(jumped.thdnDb(), -90.0);
            EXPECT_NEAR(jumped.phase, 0.0, 0.01) << "after the jump off by "
                                                 << -jumped.phase / (2 * kPi * 1000.0) * c.outRate << " frames";
        }
        double worst = 0;
        for (double frequency : {20.0, 100.0, 1000.0, 5000.0, 10000.0, 15000.0, 17000.0, 18000.0 / c.rate}) {
            const double gain = 20.0 * std::log10(measure(frequency).amplitude / 0.5);
            worst = std::max(worst, std::abs(gain));
            EXPECT_LE(std::abs(gain), 0.1) << frequency << " Hz";
        }
        std::printf("THD+N %.1f dB, flat within %.3f dB\n", tone.thdnDb(), worst);
    }
}

}  // namespace
