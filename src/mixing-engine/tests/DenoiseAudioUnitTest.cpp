// The speech-enhancement unit "Vocara": registration, parameters and their texts, formats,
// render resources, the render block's errors, bypass, and noise taken out of a signal rendered
// through the version-2 calls.

#include "mixing-engine/NVTSDenoiseAudioUnit.h"

#include "audio-toolbox/AudioToolbox.h"
#include "core-foundation/CFString.h"
#include "portable-core/tests/AllocationCounter.h"
#include "speech-enhancement/Simulation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Tests the denoise unit at two levels: directly as an object, for parameters, formats, resources
// and the render block, and through the version-2 calls, as a host would use it. For the hosted
// tests a repeatable generator feeds a render callback, and the unit pulls its input from there.
// Because equal generators yield equal samples, a test can predict the input exactly or run a
// second, bypassed unit beside the first as a reference. Simulation counters show how many models
// are alive and whether the model was called.
constexpr UInt32 kDenoiseRate = 48000;

// Accepts every format, so that the buses can be given different channel counts.
class LenientDenoise : public NVTSDenoiseAudioUnit {
public:
    using NVTSDenoiseAudioUnit::NVTSDenoiseAudioUnit;
    // The strict class would refuse a mono bus at setFormat, so the check for unequal channel
    // counts during allocation could not be reached without this override.
    bool shouldChangeToFormat(const AVAudioFormat&, AUAudioUnitBus*) override { return true; }
};

std::unique_ptr<NVTSDenoiseAudioUnit> makeUnit() {
    // Starts as a failure value, so the check below passes when the constructor itself has written
    // noErr.
    OSStatus error = -1;
    auto unit = std::make_unique<NVTSDenoiseAudioUnit>(DenoiseAudioUnitComponentDescription(), 0, &error);
    EXPECT_EQ(error, noErr);
    return unit;
}

// Two channels of 1 kHz bursts (200 ms every 500 ms) over white noise, generated per sample time.
struct BurstsInNoise {
    // The fixed seed makes every generator produce the same noise. The state moves on with each
    // call, so next must be called once per frame and in order; the tone depends on the index
    // alone.
    uint32_t state = 11;
    double time = 0;
    float next(UInt64 i) {
        // Unsigned arithmetic wraps at 32 bits, which the generator relies on.
        state = state * 1664525u + 1013904223u;
        // The upper 24 bits, which a float holds exactly, are scaled to 0..1 with 1 excluded, then
        // shifted and scaled to noise between -0.035 and 0.035.
        const float noise = (float(state >> 8) / float(1u << 24) - 0.5f) * 0.07f;
        // At 48 kHz the period is 24000 samples and the first 9600 of them carry the tone.
        const bool burst = (i % (kDenoiseRate / 2)) < kDenoiseRate / 5;
        return noise + (burst ? 0.3f * std::sin(2.0f * float(M_PI) * 1000.0f * float(i) / float(kDenoiseRate)) : 0.0f);
    }
};

struct Source {
    BurstsInNoise signal;
    UInt64 sample = 0;
    int calls = 0;
    static OSStatus render(void* context, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32 frames,
                           AudioBufferList* io) {
        auto* self = static_cast<Source*>(context);
        ++self->calls;
        for (UInt32 f = 0; f < frames; ++f) {
            // Drawn once per frame, outside the channel loop, so both channels get the same value
            // and the noise state advances by one step per frame.
            const float v = self->signal.next(self->sample + f);
            for (UInt32 c = 0; c < io->mNumberBuffers; ++c) static_cast<float*>(io->mBuffers[c].mData)[f] = v;
        }
        // The running position keeps the bursts continuous from block to block and also supplies
        // the time stamp for the next render.
        self->sample += frames;
        return noErr;
    }
};

struct Stereo {
    std::vector<float> left = std::vector<float>(1024), right = std::vector<float>(1024);
    // AudioBufferList has room for one buffer in its declaration, so space for a second is added
    // behind it.
    alignas(AudioBufferList) unsigned char storage[sizeof(AudioBufferList) + sizeof(AudioBuffer)];
    // Fills in every field on each call, so a pointer or size changed during an earlier render
    // isn't carried over. The list points into this object and is valid as long as it lives;
    // frames may be at most 1024.
    AudioBufferList* list(UInt32 frames) {
        auto* l = reinterpret_cast<AudioBufferList*>(storage);
        l->mNumberBuffers = 2;
        l->mBuffers[0] = {1, frames * 4, left.data()};
        l->mBuffers[1] = {1, frames * 4, right.data()};
        return l;
    }
};

AudioStreamBasicDescription stereoFloat(Float64 rate) {
    // The description is copied out before the temporary format is destroyed at the end of the
    // statement.
    return *AVAudioFormat(rate, 2).streamDescription();
}

// A registered unit at 48 kHz fed by a source, initialised.
struct Hosted {
    Source source;
    AudioUnit unit = nullptr;
    // Registration has to come before the component search, and formats and callback before
    // initialisation. The callback keeps the address of the source member, so a Hosted must stay
    // where it was built and not be copied or moved.
    Hosted() {
        registerDenoiseAudioUnit();
        const AudioComponentDescription description = DenoiseAudioUnitComponentDescription();
        EXPECT_EQ(AudioComponentInstanceNew(AudioComponentFindNext(nullptr, &description), &unit), noErr);
        const AudioStreamBasicDescription format = stereoFloat(kDenoiseRate);
        for (AudioUnitScope scope : {kAudioUnitScope_Input, kAudioUnitScope_Output})
            EXPECT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_StreamFormat, scope, 0, &format, sizeof format),
                      noErr);
        AURenderCallbackStruct callback{&Source::render, &source};
        EXPECT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, &callback,
                                       sizeof callback),
                  noErr);
        EXPECT_EQ(AudioUnitInitialize(unit), noErr);
    }
    ~Hosted() {
        AudioUnitUninitialize(unit);
        AudioComponentInstanceDispose(unit);
    }
    OSStatus render(Stereo& out, UInt32 frames) {
        AudioTimeStamp time{};
        time.mFlags = kAudioTimeStampSampleTimeValid;
        // The source's position is read before the render; the callback moves it on by the frames
        // delivered, so successive blocks get consecutive times.
        time.mSampleTime = Float64(source.sample);
        AudioUnitRenderActionFlags flags = 0;
        return AudioUnitRender(unit, &flags, &time, 0, frames, out.list(frames));
    }
};

TEST(DenoiseAudioUnit, RegisteredOnceAsVocaraWithItsDescription) {
    registerDenoiseAudioUnit();
    registerDenoiseAudioUnit();
    const AudioComponentDescription d = DenoiseAudioUnitComponentDescription();
    EXPECT_EQ(d.componentType, FourCC("aufx"));
    EXPECT_EQ(d.componentSubType, FourCC("Dnse"));
    EXPECT_EQ(d.componentManufacturer, FourCC("NORV"));
    EXPECT_EQ(d.componentFlags, 6u);
    EXPECT_EQ(d.componentFlagsMask, 0u);
    // The second registration must not add a second component.
    EXPECT_EQ(AudioComponentCount(&d), 1u);
    AudioComponent component = AudioComponentFindNext(nullptr, &d);
    CFStringRef name = nullptr;
    ASSERT_EQ(AudioComponentCopyName(component, &name), noErr);
    char text[32];
    CFStringGetCString(name, text, sizeof text, kCFStringEncodingUTF8);
    // The name came from a Copy call, so the caller owns it and must release it.
    CFRelease(name);
    EXPECT_STREQ(text, "Vocara");
    UInt32 version = 0;
    AudioComponentGetVersion(component, &version);
    EXPECT_EQ(version, 1u);
}

TEST(DenoiseAudioUnit, ParametersTheirTextsAndBypass) {
    auto unit = makeUnit();
    AUParameterTree* tree = unit->parameterTree();
    ASSERT_EQ(tree->allParameters().size(), 2u);
    AUParameter* strength = tree->allParameters()[0].get();
    AUParameter* bypass = tree->allParameters()[1].get();
    EXPECT_EQ(strength->identifier(), "enhancementStrength");
    EXPECT_EQ(strength->displayName(), "Enhancement");
    EXPECT_EQ(strength->address(), 0u);
    EXPECT_EQ(strength->unit(), kAudioUnitParameterUnit_Generic);
    EXPECT_EQ(bypass->identifier(), "bypass");
    EXPECT_EQ(bypass->displayName(), "Bypass");
    EXPECT_EQ(bypass->unit(), kAudioUnitParameterUnit_Boolean);
    for (AUParameter* p : {strength, bypass}) {
        EXPECT_EQ(p->flags(), 0xC2000000u);
        EXPECT_EQ(p->minValue(), 0.0f);
        EXPECT_EQ(p->maxValue(), 1.0f);
    }
    EXPECT_EQ(strength->value(), 0.985f);
    EXPECT_EQ(unit->enhancementStrength(), 0.985f);
    EXPECT_EQ(bypass->value(), 0.0f);
    // A null pointer asks for the text of the current value. Strength is shown as a whole number,
    // so 0.985 reads "1" and 0.25 reads "0". Bypass shows "1" for a value other than zero, so the
    // same 0.25 reads "1".
    EXPECT_EQ(strength->stringFromValue(nullptr), "1");
    EXPECT_EQ(bypass->stringFromValue(nullptr), "0");
    const AUValue quarter = 0.25f;
    EXPECT_EQ(strength->stringFromValue(&quarter), "0");
    EXPECT_EQ(bypass->stringFromValue(&quarter), "1");
    // Address 7 belongs to neither parameter. The tree's callbacks answer "?" and 0 for it.
    auto unknown = AUParameterTree::createParameter("other", "Other", 7, 0, 1, kAudioUnitParameterUnit_Generic, "", 0);
    EXPECT_EQ(tree->implementorStringFromValueCallback(unknown.get(), nullptr), "?");
    EXPECT_EQ(tree->implementorValueProvider(unknown.get()), 0.0f);

    // Bypass is held as on or off: 0.5 turns it on and reads back as 1.0. Strength, further down,
    // keeps its fraction.
    bypass->setValue(0.5f);
    EXPECT_TRUE(unit->bypass());
    EXPECT_EQ(bypass->value(), 1.0f);
    bypass->setValue(NAN);
    EXPECT_TRUE(unit->bypass());
    bypass->setValue(0.0f);
    EXPECT_FALSE(unit->bypass());
    strength->setValue(0.5f);
    EXPECT_EQ(unit->enhancementStrength(), 0.5f);
}

TEST(DenoiseAudioUnit, AcceptsOnlyStereoFloatAt44Or48Or96Kilohertz) {
    auto unit = makeUnit();
    AUAudioUnitBus* input = (*unit->inputBusses())[0];
    EXPECT_EQ(input->format().sampleRate(), 44100.0);
    EXPECT_EQ(input->format().channelCount(), 2u);
    EXPECT_EQ(input->maximumChannelCount(), 8u);
    EXPECT_EQ(unit->outputBus()->format(), input->format());
    EXPECT_EQ(unit->maximumFramesToRender(), 512u);

    AudioStreamBasicDescription interleaved = stereoFloat(48000);
    // Without this flag both channels share one buffer, so a frame takes 2 x 4 = 8 bytes.
    interleaved.mFormatFlags &= ~kAudioFormatFlagIsNonInterleaved;
    interleaved.mBytesPerFrame = interleaved.mBytesPerPacket = 8;
    AudioStreamBasicDescription int16 = stereoFloat(48000);
    int16.mFormatFlags = kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked | kAudioFormatFlagIsNonInterleaved;
    int16.mBitsPerChannel = 16;
    int16.mBytesPerFrame = int16.mBytesPerPacket = 2;
    // Rate, channel count and sample layout must all fit. The fraction of a hertz is disregarded,
    // so 44100.9 passes as 44100, while 88200 is refused although it is twice an accepted rate.
    const struct {
        AVAudioFormat format;
        bool accepted;
    } cases[] = {
        {AVAudioFormat(44100, 2), true},          {AVAudioFormat(48000, 2), true},
        {AVAudioFormat(96000, 2), true},          {AVAudioFormat(44100.9, 2), true},
        {AVAudioFormat(44100, 1), false},         {AVAudioFormat(96000, 4), false},
        {AVAudioFormat(22050, 2), false},         {AVAudioFormat(88200, 2), false},
        {AVAudioFormat(interleaved), false},      {AVAudioFormat(int16), false},
    };
    for (const auto& c : cases) {
        for (AUAudioUnitBus* bus : {input, unit->outputBus()}) {
            EXPECT_EQ(unit->shouldChangeToFormat(c.format, bus), c.accepted)
                << c.format.sampleRate() << " Hz, " << c.format.channelCount() << " channels";
            // Setting the format must give the same answer as asking about it, on the input and
            // the output bus alike.
            EXPECT_EQ(bus->setFormat(c.format), c.accepted);
        }
    }
}

TEST(DenoiseAudioUnit, AllocationNeedsEqualChannelCountsAndKeepsOneModel) {
    const int before = SpeechEnhancementSimulation::liveModels();
    {
        OSStatus error = noErr;
        LenientDenoise lenient(DenoiseAudioUnitComponentDescription(), 0, &error);
        // The input keeps its default two channels, so the output's one channel makes the counts
        // differ.
        ASSERT_TRUE(lenient.outputBus()->setFormat(AVAudioFormat(48000, 1)));
        EXPECT_FALSE(lenient.allocateRenderResources(&error));
        EXPECT_EQ(error, -10875);
        EXPECT_FALSE(lenient.renderResourcesAllocated());
        // The refused allocation must leave no model behind.
        EXPECT_EQ(SpeechEnhancementSimulation::liveModels(), before);

        auto unit = makeUnit();
        ASSERT_TRUE(unit->allocateRenderResources(&error));
        unit->deallocateRenderResources();
        // Allocating again after a release must not pile up models: the count stays at one more
        // than before, and falls back when the unit is destroyed at the end of the scope.
        ASSERT_TRUE(unit->allocateRenderResources(&error));
        EXPECT_EQ(SpeechEnhancementSimulation::liveModels(), before + 1);
    }
    EXPECT_EQ(SpeechEnhancementSimulation::liveModels(), before);
}

TEST(DenoiseAudioUnit, RenderBlockRefusesAMissingInputAndTooManyFrames) {
    auto unit = makeUnit();
    OSStatus error = noErr;
    ASSERT_TRUE(unit->allocateRenderResources(&error));
    AUInternalRenderBlock block = unit->internalRenderBlock();
    Stereo out;
    // A marker value: if it is still there after the refused call, the block returned before
    // writing to the output.
    std::fill(out.left.begin(), out.left.end(), 0.5f);
    AudioTimeStamp time{};
    AudioUnitRenderActionFlags flags = 0;
    EXPECT_EQ(block(&flags, &time, 256, 0, out.list(256), nullptr, AURenderPullInputBlock{}), -10876);
    EXPECT_EQ(out.left[0], 0.5f);

    int pulls = 0;
    AURenderPullInputBlock pull = [&](AudioUnitRenderActionFlags* pullFlags, const AudioTimeStamp*, AUAudioFrameCount,
                                      long bus, AudioBufferList*) -> AUAudioUnitStatus {
        // The caller's flags hold OutputIsSilence at this point, yet the pull must see zero: the
        // block passes flags of its own to the input.
        EXPECT_EQ(*pullFlags, 0u);
        EXPECT_EQ(bus, 0);
        ++pulls;
        return -50;
    };
    flags = kAudioUnitRenderAction_OutputIsSilence;
    // One frame over the unit's limit of 512. The buffers hold 1024, so the refusal comes from the
    // limit, and it must come before the input is pulled. Exactly 512 is let through to the pull.
    EXPECT_EQ(block(&flags, &time, 513, 0, out.list(513), nullptr, pull), kAudioUnitErr_TooManyFramesToProcess);
    EXPECT_EQ(pulls, 0);
    EXPECT_EQ(block(&flags, &time, 512, 0, out.list(512), nullptr, pull), -50);  // a failing pull's status
    EXPECT_EQ(pulls, 1);
}

TEST(DenoiseAudioUnit, BypassPassesTheInputUntouchedWithoutTheModel) {
    Hosted hosted;
    ASSERT_EQ(AudioUnitSetParameter(hosted.unit, NVTSDenoiseAudioUnit::kBypassAddress, kAudioUnitScope_Global, 0,
                                    0.5f, 0),
              noErr);
    // Cleared after the unit has been set up, so the count at the end covers the four renders
    // alone.
    SpeechEnhancementSimulation::resetCounters();
    Stereo out;
    for (int block = 0; block < 4; ++block) {
        // A copy of the generator taken before the render replays the same noise while the render
        // advances the original.
        BurstsInNoise expected = hosted.source.signal;
        const UInt64 first = hosted.source.sample;
        ASSERT_EQ(hosted.render(out, 512), noErr);
        for (UInt32 f = 0; f < 512; ++f) {
            const float v = expected.next(first + f);
            // Exact equality at the same index: bypass neither alters a sample nor adds the delay
            // of the denoised path.
            ASSERT_EQ(out.left[f], v) << f;
            ASSERT_EQ(out.right[f], v) << f;
        }
    }
    EXPECT_EQ(SpeechEnhancementSimulation::processCalls(), 0u);
}

TEST(DenoiseAudioUnit, TakesNoiseOutOfTheGapsBetweenToneBurstsWithoutAllocating) {
    // Both sources start from the same seed and are rendered in step, so the bypassed unit yields
    // exactly the input that the other one is cleaning.
    Hosted hosted;
    Hosted reference;  // bypassed: the input as it came
    ASSERT_EQ(AudioUnitSetParameter(reference.unit, NVTSDenoiseAudioUnit::kBypassAddress, kAudioUnitScope_Global, 0,
                                    1.0f, 0),
              noErr);
    Stereo out, in;
    double gapIn = 0, gapOut = 0, burstIn = 0, burstOut = 0;
    // 480 samples, or 10 ms. The output is compared with the burst pattern this much earlier.
    const UInt32 latency = kDenoiseRate / 100;
    long allocations = 0;
    for (UInt64 at = 0; at < 4 * kDenoiseRate; at += 512) {
        {
            // The scope holds just the render under test, so allocations by the reference or by
            // the test itself aren't counted. Blocks from the learning phase are included.
            AllocationCounter counter;
            ASSERT_EQ(hosted.render(out, 512), noErr);
            allocations += counter.count();
        }
        ASSERT_EQ(reference.render(in, 512), noErr);
        if (at < 2 * kDenoiseRate) continue;  // the suppressor learns the noise first
        for (UInt32 f = 0; f < 512; ++f) {
            const UInt64 tIn = (at + f) % (kDenoiseRate / 2);
            // The subtraction can't wrap below zero, because blocks before 96000 samples have been
            // skipped.
            const UInt64 tOut = (at + f - latency) % (kDenoiseRate / 2);
            const UInt64 margin = kDenoiseRate / 50;
            auto add = [&](UInt64 t, float v, double& gap, double& burst) {
                // A margin of 960 samples (20 ms) on each side keeps the burst edges out of both
                // sums. Positions 960 to 8639 count as burst and 10560 to 23039 as gap; position
                // 9700 counts as neither.
                if (t >= margin && t + margin < kDenoiseRate / 5) burst += double(v) * v;
                if (t >= kDenoiseRate / 5 + margin && t + margin < kDenoiseRate / 2) gap += double(v) * v;
            };
            add(tIn, in.left[f], gapIn, burstIn);
            add(tOut, out.left[f], gapOut, burstOut);
        }
    }
    EXPECT_EQ(allocations, 0);
    // The sums are squared samples, so a tenth means at least 10 dB less noise. The burst check
    // below guards against passing by muting everything: over half the energy must remain, a loss
    // of at most about 3 dB.
    EXPECT_LT(gapOut, gapIn * 0.1) << "noise energy in the gaps";
    EXPECT_GT(burstOut, burstIn * 0.5) << "tone energy";
}

}  // namespace
