// A version-3 gain class registered in the process, reached through the registry, a graph and the
// version-2 calls; AVAudioFormat and AVAudioPCMBuffer.

#include "audio-toolbox/AUAudioUnit.h"
#include "audio-toolbox/AudioToolbox.h"
#include "audio-toolbox/Simulation.h"
#include "portable-core/tests/AllocationCounter.h"
#include "core-foundation/CFString.h"
#include "dispatch/Simulation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

const AudioComponentDescription kGainDescription{kAudioUnitType_Effect, FourCC("TGan"), FourCC("Tess"),
                                                 kAudioComponentFlag_SandboxSafe | kAudioComponentFlag_IsV3AudioUnit, 0};

// Gain (address 0, 0 to 2) and Bypass (address 1); the buses must keep equal channel counts,
// which only allocation checks.
class TestGain : public AUAudioUnit {
public:
    static inline TestGain* last = nullptr;

    TestGain(const AudioComponentDescription& d, AudioComponentInstantiationOptions o, OSStatus* error)
        : AUAudioUnit(d, o, error) {
        const AVAudioFormat standard(44100.0, 2);
        mInput = AUAudioUnitBus::create(standard);
        mInput->setMaximumChannelCount(8);
        mOutput = AUAudioUnitBus::create(standard);
        mInputs = std::make_unique<AUAudioUnitBusArray>(this, AUAudioUnitBusTypeInput,
                                                        std::vector<AUAudioUnitBus*>{mInput.get()});
        mOutputs = std::make_unique<AUAudioUnitBusArray>(this, AUAudioUnitBusTypeOutput,
                                                         std::vector<AUAudioUnitBus*>{mOutput.get()});
        const auto flags = kAudioUnitParameterFlag_IsReadable | kAudioUnitParameterFlag_IsWritable;
        std::vector<std::unique_ptr<AUParameter>> params;
        params.push_back(AUParameterTree::createParameter("gain", "Gain", 0, 0.0f, 2.0f,
                                                          kAudioUnitParameterUnit_LinearGain, "", flags));
        params.push_back(AUParameterTree::createParameter("bypass", "Bypass", 1, 0.0f, 1.0f,
                                                          kAudioUnitParameterUnit_Boolean, "", flags));
        auto tree = AUParameterTree::createTree(std::move(params));
        tree->implementorValueObserver = [this](AUParameter* p, AUValue v) {
            if (p->address() == 0) mGain = v;
            if (p->address() == 1) mBypass = v != 0;
        };
        tree->implementorValueProvider = [this](AUParameter* p) -> AUValue {
            return p->address() == 0 ? mGain.load() : p->address() == 1 ? (mBypass ? 1.0f : 0.0f) : 0.0f;
        };
        tree->implementorStringFromValueCallback = [this](AUParameter* p, const AUValue* v) -> std::string {
            const AUValue value = v ? *v : p->value();
            if (p->address() == 1) return value != 0 ? "1" : "0";
            return p->address() == 0 ? std::to_string(int(std::lround(value * 100))) + " %" : "?";
        };
        setParameterTree(std::move(tree));
        setMaximumFramesToRender(512);
        last = this;
    }
    ~TestGain() override {
        if (last == this) last = nullptr;
    }

    AUAudioUnitBusArray* inputBusses() override { return mInputs.get(); }
    AUAudioUnitBusArray* outputBusses() override { return mOutputs.get(); }

    bool shouldChangeToFormat(const AVAudioFormat& format, AUAudioUnitBus*) override {
        const auto rate = long(format.sampleRate());
        return (rate == 44100 || rate == 96000) && format.channelCount() <= 2;
    }

    bool allocateRenderResources(OSStatus* error) override {
        if (!AUAudioUnit::allocateRenderResources(error)) return false;
        if (mOutput->format().channelCount() != mInput->format().channelCount()) {
            if (error) *error = kAudioUnitErr_FailedInitialization;
            setRenderResourcesAllocated(false);
            return false;
        }
        mBuffer = AVAudioPCMBuffer::create(mInput->format(), maximumFramesToRender());
        return true;
    }

    AUInternalRenderBlock internalRenderBlock() override {
        return [this](AudioUnitRenderActionFlags*, const AudioTimeStamp* time, AUAudioFrameCount frames, long,
                      AudioBufferList* out, const AURenderEvent*, const AURenderPullInputBlock& pull) -> AUAudioUnitStatus {
            if (!pull) return kAudioUnitErr_NoConnection;
            AudioBufferList* in = mBuffer->mutableAudioBufferList();
            for (UInt32 b = 0; b < in->mNumberBuffers; ++b) in->mBuffers[b].mDataByteSize = frames * 4;
            AudioUnitRenderActionFlags flags = 0;
            if (AUAudioUnitStatus s = pull(&flags, time, frames, 0, in)) return s;
            const float gain = mBypass ? 1.0f : mGain.load();
            for (UInt32 b = 0; b < out->mNumberBuffers && b < in->mNumberBuffers; ++b) {
                const auto* src = static_cast<const float*>(in->mBuffers[b].mData);
                auto* dst = static_cast<float*>(out->mBuffers[b].mData);
                for (UInt32 f = 0; f < frames; ++f) dst[f] = src[f] * gain;
            }
            return noErr;
        };
    }

    std::atomic<float> mGain{1.0f};
    std::atomic<bool> mBypass{false};

private:
    std::unique_ptr<AUAudioUnitBus> mInput, mOutput;
    std::unique_ptr<AUAudioUnitBusArray> mInputs, mOutputs;
    std::unique_ptr<AVAudioPCMBuffer> mBuffer;
};

void registerTestGain() {
    static std::once_flag once;
    std::call_once(once, [] { AUAudioUnit::registerSubclass<TestGain>(kGainDescription, "Tessaro: Test Gain", 3); });
}

float ramp(UInt32 channel, UInt32 frame) { return 0.001f * float(frame) - 0.25f * float(channel); }

OSStatus rampInput(void*, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32 frames,
                   AudioBufferList* io) {
    for (UInt32 c = 0; c < io->mNumberBuffers; ++c)
        for (UInt32 f = 0; f < frames; ++f) static_cast<float*>(io->mBuffers[c].mData)[f] = ramp(c, f);
    return noErr;
}

struct StereoOutput {
    std::vector<float> left = std::vector<float>(512), right = std::vector<float>(512);
    alignas(AudioBufferList) unsigned char storage[sizeof(AudioBufferList) + sizeof(AudioBuffer)];
    AudioBufferList* list(UInt32 frames) {
        auto* l = reinterpret_cast<AudioBufferList*>(storage);
        l->mNumberBuffers = 2;
        l->mBuffers[0] = {1, frames * 4, left.data()};
        l->mBuffers[1] = {1, frames * 4, right.data()};
        return l;
    }
};

OSStatus render(AudioUnit unit, StereoOutput& out, UInt32 frames = 256) {
    AudioTimeStamp time{};
    time.mFlags = kAudioTimeStampSampleTimeValid;
    AudioUnitRenderActionFlags flags = 0;
    return AudioUnitRender(unit, &flags, &time, 0, frames, out.list(frames));
}

void expectScaled(const StereoOutput& out, float gain, UInt32 frames = 256) {
    for (UInt32 f = 0; f < frames; ++f) {
        ASSERT_FLOAT_EQ(out.left[f], ramp(0, f) * gain) << f;
        ASSERT_FLOAT_EQ(out.right[f], ramp(1, f) * gain) << f;
    }
}

AudioUnit newGain() {
    registerTestGain();
    AudioUnit unit = nullptr;
    EXPECT_EQ(AudioComponentInstanceNew(AudioComponentFindNext(nullptr, &kGainDescription), &unit), noErr);
    return unit;
}

TEST(Version3Unit, RegisteredOnceListedAndMadeThroughAGraphItRendersItsPulledInputScaled) {
    registerTestGain();
    AudioToolboxSimulation::reset();  // a registered class lasts as long as the process
    registerTestGain();
    AudioComponentDescription any{kAudioUnitType_Effect, 0, 0, 0, 0};
    AudioComponent found = nullptr;
    int matches = 0;
    for (AudioComponent c = AudioComponentFindNext(nullptr, &any); c; c = AudioComponentFindNext(c, &any)) {
        AudioComponentDescription d;
        AudioComponentGetDescription(c, &d);
        if (d.componentSubType == kGainDescription.componentSubType) found = c, ++matches;
    }
    ASSERT_EQ(matches, 1);
    CFStringRef name = nullptr;
    ASSERT_EQ(AudioComponentCopyName(found, &name), noErr);
    char text[64];
    CFStringGetCString(name, text, sizeof text, kCFStringEncodingUTF8);
    CFRelease(name);
    EXPECT_STREQ(text, "Tessaro: Test Gain");
    UInt32 version = 0;
    AudioComponentGetVersion(found, &version);
    EXPECT_EQ(version, 3u);

    AUGraph graph = nullptr;
    ASSERT_EQ(NewAUGraph(&graph), noErr);
    AUNode node = 0;
    ASSERT_EQ(AUGraphAddNode(graph, &kGainDescription, &node), noErr);
    ASSERT_EQ(AUGraphOpen(graph), noErr);
    AudioUnit unit = nullptr;
    ASSERT_EQ(AUGraphNodeInfo(graph, node, nullptr, &unit), noErr);
    AURenderCallbackStruct cb{&rampInput, nullptr};
    ASSERT_EQ(AUGraphSetNodeInputCallback(graph, node, 0, &cb), noErr);

    // Parameters through the version-2 calls: the list, the 104-byte info by name, get and set.
    UInt32 size = 0;
    ASSERT_EQ(AudioUnitGetPropertyInfo(unit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, &size, nullptr),
              noErr);
    ASSERT_EQ(size, 8u);
    AudioUnitParameterID ids[2];
    ASSERT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, ids, &size), noErr);
    const char* names[] = {"Gain", "Bypass"};
    for (int i = 0; i < 2; ++i) {
        AudioUnitParameterInfo info;
        size = sizeof info;
        ASSERT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, ids[i], &info, &size),
                  noErr);
        EXPECT_EQ(size, 104u);
        EXPECT_STREQ(info.name, names[i]);
        EXPECT_EQ(info.flags, kAudioUnitParameterFlag_IsReadable | kAudioUnitParameterFlag_IsWritable);
    }
    ASSERT_EQ(AudioUnitSetParameter(unit, 0, kAudioUnitScope_Global, 0, 0.5f, 0), noErr);
    AudioUnitParameterValue value = 0;
    ASSERT_EQ(AudioUnitGetParameter(unit, 0, kAudioUnitScope_Global, 0, &value), noErr);
    EXPECT_EQ(value, 0.5f);
    EXPECT_EQ(AudioUnitSetParameter(unit, 7, kAudioUnitScope_Global, 0, 0.5f, 0), kAudioUnitErr_InvalidParameter);
    ASSERT_NE(TestGain::last, nullptr);
    EXPECT_EQ(TestGain::last->parameterTree()->parameterWithAddress(0)->stringFromValue(nullptr), "50 %");

    ASSERT_EQ(AUGraphInitialize(graph), noErr);
    StereoOutput out;
    AllocationCounting::resetTotal();
    AllocationCounting::countOnThisThread(true);
    const OSStatus rendered = render(unit, out);
    AllocationCounting::countOnThisThread(false);
    ASSERT_EQ(rendered, noErr);
    EXPECT_EQ(AllocationCounting::total(), 0);
    expectScaled(out, 0.5f);

    ASSERT_EQ(AudioUnitSetParameter(unit, 1, kAudioUnitScope_Global, 0, 0.5f, 0), noErr);  // any value but 0
    ASSERT_EQ(render(unit, out), noErr);
    expectScaled(out, 1.0f);
    ASSERT_EQ(AudioUnitSetParameter(unit, 1, kAudioUnitScope_Global, 0, 0.0f, 0), noErr);

    // The bypass property passes the input through the host's way.
    UInt32 bypass = 1;
    ASSERT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, &bypass, 4), noErr);
    ASSERT_EQ(render(unit, out), noErr);
    expectScaled(out, 1.0f);
    bypass = 0;
    ASSERT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, &bypass, 4), noErr);
    ASSERT_EQ(render(unit, out), noErr);
    expectScaled(out, 0.5f);
    EXPECT_EQ(render(unit, out, 600), kAudioUnitErr_TooManyFramesToProcess);  // above its 512 frames

    ASSERT_EQ(DisposeAUGraph(graph), noErr);
    EXPECT_EQ(TestGain::last, nullptr);
}

TEST(Version3Unit, PassesTheClassStatusesAndFormatAnswersThrough) {
    AudioUnit unit = newGain();
    ASSERT_EQ(AudioUnitInitialize(unit), noErr);
    StereoOutput out;
    EXPECT_EQ(render(unit, out), kAudioUnitErr_NoConnection);  // no pull-input block
    ASSERT_EQ(AudioUnitUninitialize(unit), noErr);

    struct Case {
        double rate;
        UInt32 channels;
        OSStatus expected;
    };
    for (const Case& c : {Case{48000, 2, kAudioUnitErr_FormatNotSupported}, Case{96000, 4, kAudioUnitErr_FormatNotSupported},
                          Case{96000, 2, noErr}, Case{44100, 2, noErr}}) {
        const AVAudioFormat f(c.rate, c.channels);
        EXPECT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0,
                                       f.streamDescription(), sizeof(AudioStreamBasicDescription)),
                  c.expected)
            << c.rate << " " << c.channels;
    }
    // Mono on the output only: the class accepts the format, then refuses to allocate.
    const AVAudioFormat mono(44100.0, 1);
    ASSERT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0,
                                   mono.streamDescription(), sizeof(AudioStreamBasicDescription)),
              noErr);
    EXPECT_EQ(AudioUnitInitialize(unit), kAudioUnitErr_FailedInitialization);
    EXPECT_FALSE(TestGain::last->renderResourcesAllocated());
    const AVAudioFormat stereo(44100.0, 2);
    ASSERT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0,
                                   stereo.streamDescription(), sizeof(AudioStreamBasicDescription)),
              noErr);
    ASSERT_EQ(AudioUnitInitialize(unit), noErr);
    EXPECT_TRUE(TestGain::last->renderResourcesAllocated());
    // Formats are fixed while resources are allocated.
    const AVAudioFormat fast(96000.0, 2);
    EXPECT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0,
                                   fast.streamDescription(), sizeof(AudioStreamBasicDescription)),
              kAudioUnitErr_Initialized);
    AudioComponentInstanceDispose(unit);
}

TEST(Version3Unit, ClassInfoCarriesTheParameterValuesToAnotherInstance) {
    AudioUnit a = newGain();
    AudioUnit b = newGain();
    ASSERT_EQ(AudioUnitSetParameter(a, 0, kAudioUnitScope_Global, 0, 0.25f, 0), noErr);
    ASSERT_EQ(AudioUnitSetParameter(a, 1, kAudioUnitScope_Global, 0, 1.0f, 0), noErr);
    CFPropertyListRef state = nullptr;
    UInt32 size = sizeof state;
    ASSERT_EQ(AudioUnitGetProperty(a, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &state, &size), noErr);
    ASSERT_EQ(AudioUnitSetProperty(b, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &state, sizeof state), noErr);
    CFRelease(state);
    AudioUnitParameterValue gain = 0, bypass = 0;
    AudioUnitGetParameter(b, 0, kAudioUnitScope_Global, 0, &gain);
    AudioUnitGetParameter(b, 1, kAudioUnitScope_Global, 0, &bypass);
    EXPECT_EQ(gain, 0.25f);
    EXPECT_EQ(bypass, 1.0f);
    AudioComponentInstanceDispose(a);
    AudioComponentInstanceDispose(b);
}

void recordValue(void* refCon, void*, const AudioUnitParameter*, AudioUnitParameterValue value) {
    static_cast<std::vector<float>*>(refCon)->push_back(value);
}

TEST(Version3Unit, AValueTheClassChangesItselfReachesTheParameterListeners) {
    DispatchSimulation::useDrivenClock();
    AudioUnit unit = newGain();
    std::vector<float> heard;
    AUParameterListenerRef listener = nullptr;
    ASSERT_EQ(AUListenerCreate(&recordValue, &heard, CFRunLoopGetCurrent(), kCFRunLoopDefaultMode, 0.0f, &listener),
              noErr);
    const AudioUnitParameter gain{unit, 0, kAudioUnitScope_Global, 0};
    ASSERT_EQ(AUListenerAddParameter(listener, nullptr, &gain), noErr);
    ASSERT_EQ(AudioUnitSetParameter(unit, 0, kAudioUnitScope_Global, 0, 0.5f, 0), noErr);  // a host set: silent
    TestGain::last->parameterTree()->parameterWithAddress(0)->setValue(1.5f);
    ASSERT_TRUE(AudioToolboxSimulation::waitForParameterNotices());
    CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, false);
    EXPECT_EQ(heard, std::vector<float>{1.5f});
    EXPECT_EQ(TestGain::last->mGain.load(), 1.5f);
    AUListenerDispose(listener);
    AudioComponentInstanceDispose(unit);
    DispatchSimulation::useRealClock();
}

TEST(AVAudioPCMBuffer, ListsFollowTheFormat) {
    struct Case {
        AudioStreamBasicDescription format;
        UInt32 buffers;
        bool floats;
    };
    AudioStreamBasicDescription int16{44100, kAudioFormatLinearPCM,
                                      kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked, 4, 1, 4, 2, 16, 0};
    for (const Case& c : {Case{*AVAudioFormat(48000, 2).streamDescription(), 2, true},
                          Case{*AVAudioFormat(48000, 1).streamDescription(), 1, true}, Case{int16, 1, false}}) {
        auto buffer = AVAudioPCMBuffer::create(AVAudioFormat(c.format), 512);
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(buffer->audioBufferList()->mNumberBuffers, c.buffers);
        EXPECT_EQ(buffer->floatChannelData() != nullptr, c.floats);
        buffer->setFrameLength(100);
        EXPECT_EQ(buffer->audioBufferList()->mBuffers[0].mDataByteSize, 100 * c.format.mBytesPerFrame);
        buffer->setFrameLength(1000);
        EXPECT_EQ(buffer->frameLength(), 512u);
    }
    EXPECT_TRUE(AVAudioFormat(44100, 2).isStandard());
    EXPECT_FALSE(AVAudioFormat(int16).isStandard());
    AudioStreamBasicDescription other = int16;
    other.mFormatID = FourCC("aac ");
    EXPECT_EQ(AVAudioPCMBuffer::create(AVAudioFormat(other), 16), nullptr);
}

}  // namespace
