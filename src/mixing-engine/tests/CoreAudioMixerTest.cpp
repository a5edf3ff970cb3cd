// The mixer wrapper over the stand-in's multichannel mixer: set-up, the gain curve, clamping,
// listener release, and reads the unit refuses.

#include "mixing-engine/NVTSCoreAudioMixer.h"

#include "appkit/CGEvent.h"
#include "appkit/Simulation.h"
#include "audio-toolbox/AudioToolbox.h"
#include "audio-toolbox/Simulation.h"
#include "core-audio/Simulation.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Runs the mixer wrapper against a simulated multichannel mixer unit that the fixture creates and
// hands over through mMixerUnit. Each test starts from reset simulations, and most call
// setupAudioUnit before they touch volumes or meters. Volumes set through the wrapper reach the
// unit and are also remembered by the wrapper, which falls back on them when a read fails. The
// fixture owns the unit, so listeners are released before the unit is disposed of.
class CoreAudioMixer : public ::testing::Test {
protected:
    void SetUp() override {
        CoreAudioSimulation::reset();
        AudioToolboxSimulation::reset();
        // The modifier keys are simulated state shared by all tests, and Option changes how a gain
        // is stored. Without this reset, a key left down by another test would alter the volumes
        // here.
        AppKitSimulation::reset();
        AudioComponentDescription d{kAudioUnitType_Mixer, kAudioUnitSubType_MultiChannelMixer,
                                    kAudioUnitManufacturer_Apple, 0, 0};
        ASSERT_EQ(AudioComponentInstanceNew(AudioComponentFindNext(nullptr, &d), &unit), noErr);
        mixer.mMixerUnit = unit;
    }
    void TearDown() override {
        // The listeners are tied to the unit, so they go first. This also runs after tests that
        // have already released them, which relies on a second release being harmless.
        mixer.releaseListeners();
        AudioComponentInstanceDispose(unit);
        AppKitSimulation::reset();
    }
    // Reads one UInt32 property. A refused read fails the test and returns 0, but doesn't stop the
    // caller, since EXPECT is used here and not ASSERT.
    UInt32 property(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element) {
        UInt32 value = 0, size = sizeof(value);
        EXPECT_EQ(AudioUnitGetProperty(unit, id, scope, element, &value, &size), noErr);
        return value;
    }

    AudioUnit unit = nullptr;
    NVTSCoreAudioMixer mixer{9, 1};
};

TEST_F(CoreAudioMixer, SetUpGivesNineMeteredBusesAtUnityAndASilentOutput) {
    ASSERT_EQ(mixer.setupAudioUnit(), noErr);
    EXPECT_EQ(property(kAudioUnitProperty_ElementCount, kAudioUnitScope_Input, 0), 9u);
    EXPECT_EQ(property(kAudioUnitProperty_MeteringMode, kAudioUnitScope_Output, 0), 1u);
    for (UInt32 bus = 0; bus < 9; ++bus) {
        EXPECT_EQ(mixer.inputVolume(bus), 1.0f) << bus;
        EXPECT_EQ(property(kAudioUnitProperty_MeteringMode, kAudioUnitScope_Input, bus), 1u) << bus;
    }
    // Inputs come up at unity but the output at zero, so nothing is heard after set-up until an
    // output volume is set.
    EXPECT_EQ(mixer.outputVolume(), 0.0f);
    EXPECT_NE(mixer.mParameterListener, nullptr);
    EXPECT_NE(mixer.mEventListener, nullptr);
}

TEST_F(CoreAudioMixer, GainCurveAndClamping) {
    ASSERT_EQ(mixer.setupAudioUnit(), noErr);
    struct Case { float gain; bool option; float stored; };
    // Without Option the stored values follow gain to the power 1.6: 0.5 becomes 0.32988 and 0.25
    // becomes 0.10882. With Option held the gain is stored as it is, so 0.5 stays 0.5. Gains
    // outside 0..1 end at the nearer limit.
    const Case cases[] = {
        {0.5f, false, 0.32988f}, {0.25f, false, 0.10882f}, {0.8f, false, 0.69975f}, {1.0f, false, 1.0f},
        {0.5f, true, 0.5f},      {-1.0f, false, 0.0f},     {1.5f, false, 1.0f},
    };
    for (const Case& c : cases) {
        // Set on every pass, to zero as well, because the flags persist: otherwise the rows after
        // the Option case would also run with the key down.
        AppKitSimulation::setModifierFlags(c.option ? uint64_t{kCGEventFlagMaskAlternate} : uint64_t{0});
        EXPECT_EQ(mixer.setInputVolume(c.gain, 3), noErr);
        EXPECT_NEAR(mixer.inputVolume(3), c.stored, 1e-5) << c.gain << (c.option ? " with Option" : "");
    }
    EXPECT_EQ(mixer.setVolume(1.5f, kAudioUnitScope_Output, 0), noErr);
    EXPECT_EQ(mixer.outputVolume(), 1.0f);
    EXPECT_EQ(mixer.setOutputVolume(-0.2f, 0), noErr);
    EXPECT_EQ(mixer.outputVolume(), 0.0f);
}

TEST_F(CoreAudioMixer, WithoutAUnitSettingSucceedsAndChangesNothing) {
    NVTSCoreAudioMixer unbound(9, 1);
    // The call reports success but 0.5 is not remembered: the read below still gives the starting
    // 1.0.
    EXPECT_EQ(unbound.setVolume(0.5f, kAudioUnitScope_Input, 0), noErr);
    // No reading: the volume last set (unity for inputs, silence for the output), never -1.
    EXPECT_EQ(unbound.inputVolume(0), 1.0f);
    EXPECT_EQ(unbound.outputVolume(), 0.0f);
    EXPECT_TRUE(std::isnan(unbound.outputPower(0)));
}

TEST_F(CoreAudioMixer, RefusedReadsGiveNoReading) {
    ASSERT_EQ(mixer.setupAudioUnit(), noErr);
    ASSERT_EQ(mixer.setInputVolume(0.5f, 8), noErr);
    ASSERT_EQ(AudioUnitInitialize(unit), noErr);
    // Bus 12 does not exist: meters give NaN (not 0 dB, full scale).
    EXPECT_TRUE(std::isnan(mixer.inputPower(12, 0)));
    EXPECT_TRUE(std::isnan(mixer.outputPower(7)));
    // Valid indices give real numbers, which shows that the NaN above comes from the bad index and
    // not from a unit without meters.
    EXPECT_FALSE(std::isnan(mixer.inputPower(0, 0)));
    EXPECT_FALSE(std::isnan(mixer.outputPower(0)));
    // A volume read the unit refuses gives the last value set on that bus.
    EXPECT_EQ(mixer.volume(kAudioUnitScope_Input, 12), 0.0f);
    // The unit is now exchanged for one with four inputs. The listeners must be released while the
    // old unit still exists. The new unit goes into the fixture's own variable, so TearDown
    // disposes of that one.
    mixer.releaseListeners();
    AudioComponentInstanceDispose(unit);
    AudioComponentDescription d{kAudioUnitType_Mixer, kAudioUnitSubType_MultiChannelMixer,
                                kAudioUnitManufacturer_Apple, 0, 0};
    ASSERT_EQ(AudioComponentInstanceNew(AudioComponentFindNext(nullptr, &d), &unit), noErr);
    UInt32 four = 4;
    ASSERT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_ElementCount, kAudioUnitScope_Input, 0, &four, sizeof(four)),
              noErr);
    // Just the handle is replaced, and set-up isn't run again, so the wrapper keeps the volumes it
    // remembered. For bus 8 that is the stored value 0.32988, after the curve, not the 0.5 passed
    // in.
    mixer.mMixerUnit = unit;
    EXPECT_NEAR(mixer.inputVolume(8), 0.32988f, 1e-5);  // bus 8 is gone on this unit
}

TEST_F(CoreAudioMixer, ReleasingTwiceDoesNothingTheSecondTime) {
    ASSERT_EQ(mixer.setupAudioUnit(), noErr);
    mixer.releaseListeners();
    EXPECT_EQ(mixer.mParameterListener, nullptr);
    EXPECT_EQ(mixer.mEventListener, nullptr);
    mixer.releaseListeners();
    EXPECT_EQ(mixer.mParameterListener, nullptr);
}

struct HookRecord {
    int inputCalls = 0;
    // Neither 99 nor -1 is ever sent by the test, so a field the callback failed to fill would
    // stand out.
    UInt32 bus = 99;
    float value = -1;
};

TEST_F(CoreAudioMixer, ListenerProcFiltersItsOwnVolumeParameters) {
    HookRecord record;
    mixer.mInputVolumeContext = &record;
    // The lambda captures nothing; the record reaches it through mInputVolumeContext, as with a
    // plain C callback.
    mixer.mInputVolumeCallback = [](UInt32 bus, void* context, AudioUnitParameterValue value) {
        auto* r = static_cast<HookRecord*>(context);
        ++r->inputCalls;
        r->bus = bus;
        r->value = value;
    };
    AudioUnitParameter volume{unit, kMultiChannelMixerParam_Volume, kAudioUnitScope_Input, 4};
    AudioUnitParameter other{unit, kMultiChannelMixerParam_PreAveragePower, kAudioUnitScope_Input, 4};
    // The record's address merely serves as a handle different from the fixture's unit.
    AudioUnitParameter otherUnit{reinterpret_cast<AudioUnit>(&record), kMultiChannelMixerParam_Volume,
                                 kAudioUnitScope_Input, 4};
    // Four calls that must be dropped: another parameter, another unit, no mixer and no parameter.
    // The two null cases also check that the procedure tests its pointers before using them.
    NVTSCoreAudioMixer::parameterListenerProc(&mixer, nullptr, &other, 0.3f);
    NVTSCoreAudioMixer::parameterListenerProc(&mixer, nullptr, &otherUnit, 0.3f);
    NVTSCoreAudioMixer::parameterListenerProc(nullptr, nullptr, &volume, 0.3f);
    NVTSCoreAudioMixer::parameterListenerProc(&mixer, nullptr, nullptr, 0.3f);
    EXPECT_EQ(record.inputCalls, 0);
    NVTSCoreAudioMixer::parameterListenerProc(&mixer, nullptr, &volume, 0.3f);
    EXPECT_EQ(record.inputCalls, 1);
    EXPECT_EQ(record.bus, 4u);
    // The hook gets the parameter value as it arrived, with no gain curve applied or undone, and
    // the element as the bus number.
    EXPECT_EQ(record.value, 0.3f);
}

}  // namespace
