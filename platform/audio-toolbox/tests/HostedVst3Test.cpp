// VST3 bundles as registry components through the program's VST3 host module: the built Loopkeep
// VST3 listed with codes of its own, rendering, its parameters and its state carried to another
// instance; a bundle that cannot be loaded or crashes is skipped with a log line and stops nothing.

#include "audio-toolbox/AudioToolbox.h"
#include "audio-toolbox/tests/ComponentName.h"
#include "audio-toolbox/Simulation.h"
#include "core-audio/Simulation.h"
#include "core-foundation/CoreFoundation.h"
#include "portable-core/tests/SourceTree.h"
#include "audio-toolbox/tests/LogLines.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace hostedvst3 {

namespace fs = std::filesystem;

// The hosted Loopkeep: its name, but not the codes of Loopkeep's own component bundle.
AudioComponent hostedLoopkeep() {
    const AudioComponentDescription fx{kAudioUnitType_Effect, 0, 0, 0, 0};
    for (AudioComponent c = AudioComponentFindNext(nullptr, &fx); c; c = AudioComponentFindNext(c, &fx)) {
        AudioComponentDescription d{};
        AudioComponentGetDescription(c, &d);
        if (componentName(c) == "Norvane: Norvane Sample Recorder" && d.componentSubType != FourCC("Dado")) return c;
    }
    return nullptr;
}

class HostedVst3 : public ::testing::Test {
protected:
    void SetUp() override {
        CoreAudioSimulation::reset();
        AudioToolboxSimulation::reset();
        std::string pattern = (fs::temp_directory_path() / "tessaro-vst3-XXXXXX").string();
        folder = mkdtemp(pattern.data());
        fs::create_directory_symlink(PathFromProgram(LOOPKEEP_VST3_BUNDLE), folder / "Loopkeep.vst3");
        setenv("VST3_PATH", folder.c_str(), 1);
    }
    void TearDown() override {
        setenv("VST3_PATH", "", 1);
        fs::remove_all(folder);
        AudioToolboxSimulation::reset();
    }
    fs::path folder;
};

TEST_F(HostedVst3, TheLoopkeepBundleRendersWithItsParametersAndItsStateGoesToAnotherInstance) {
    AudioComponent c = hostedLoopkeep();
    ASSERT_NE(c, nullptr) << "the VST3 host module and scanner are built beside the test program";
    AudioComponentDescription d{};
    AudioComponentGetDescription(c, &d);
    EXPECT_EQ(d.componentType, kAudioUnitType_Effect);
    AudioUnit unit = nullptr;
    ASSERT_EQ(AudioComponentInstanceNew(c, &unit), noErr);

    UInt32 size = 0;
    ASSERT_EQ(AudioUnitGetPropertyInfo(unit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, &size, nullptr), noErr);
    std::vector<AudioUnitParameterID> ids(size / 4);
    AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, ids.data(), &size);
    AudioUnitParameterID position = ~0u, playing = ~0u;
    for (AudioUnitParameterID id : ids) {
        AudioUnitParameterInfo info{};
        UInt32 infoSize = sizeof info;
        ASSERT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, id, &info, &infoSize), noErr);
        if (std::string(info.name) == "Position") position = id;
        if (std::string(info.name) == "Playing") playing = id;
    }
    ASSERT_NE(position, ~0u);
    ASSERT_NE(playing, ~0u);
    // The play position is the recorder's output: a host reads it and cannot set it.
    EXPECT_NE(AudioUnitSetParameter(unit, position, kAudioUnitScope_Global, 0, 0.5f, 0), noErr);

    // Rendering: the recorder passes its input on while it neither records nor plays.
    AURenderCallbackStruct source{[](void*, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32 frames,
                                     AudioBufferList* io) -> OSStatus {
                                      for (UInt32 b = 0; b < io->mNumberBuffers; ++b)
                                          std::fill_n(static_cast<float*>(io->mBuffers[b].mData), frames, 0.25f);
                                      return noErr;
                                  },
                                  nullptr};
    ASSERT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, &source, sizeof source), noErr);
    ASSERT_EQ(AudioUnitInitialize(unit), noErr);
    std::vector<float> left(512), right(512);
    alignas(AudioBufferList) unsigned char storage[offsetof(AudioBufferList, mBuffers) + 2 * sizeof(AudioBuffer)];
    auto* list = reinterpret_cast<AudioBufferList*>(storage);
    for (int cycle = 0; cycle < 4; ++cycle) {
        list->mNumberBuffers = 2;
        list->mBuffers[0] = {1, 512 * 4, left.data()};
        (&list->mBuffers[0])[1] = {1, 512 * 4, right.data()};
        AudioTimeStamp t{};
        t.mSampleTime = cycle * 512.0;
        t.mFlags = kAudioTimeStampSampleTimeValid;
        AudioUnitRenderActionFlags flags = 0;
        ASSERT_EQ(AudioUnitRender(unit, &flags, &t, 0, 512, list), noErr);
    }
    EXPECT_NEAR(left[511], 0.25f, 1e-6);
    EXPECT_NEAR(right[511], 0.25f, 1e-6);

    ASSERT_EQ(AudioUnitSetParameter(unit, playing, kAudioUnitScope_Global, 0, 1.0f, 0), noErr);
    CFPropertyListRef state = nullptr;
    size = sizeof state;
    ASSERT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &state, &size), noErr);
    AudioUnit second = nullptr;
    ASSERT_EQ(AudioComponentInstanceNew(c, &second), noErr);
    ASSERT_EQ(AudioUnitSetProperty(second, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &state, sizeof state), noErr);
    CFRelease(state);
    float restored = -1;
    AudioUnitGetParameter(second, playing, kAudioUnitScope_Global, 0, &restored);
    EXPECT_EQ(restored, 1.0f);
    AudioComponentInstanceDispose(second);
    AudioComponentInstanceDispose(unit);
}

// The host opens a module only while nobody else could swap it: one whose folder others may
// write to since it was described is refused before the hosting loads it.
TEST_F(HostedVst3, AModuleOthersCouldSwapIsNotOpened) {
    fs::remove(folder / "Loopkeep.vst3");
    fs::copy(PathFromProgram(LOOPKEEP_VST3_BUNDLE), folder / "Loopkeep.vst3", fs::copy_options::recursive);
    AudioComponent c = hostedLoopkeep();
    ASSERT_NE(c, nullptr);
    const fs::path binaries = folder / "Loopkeep.vst3" / "Contents" / "x86_64-linux";
    ASSERT_TRUE(fs::is_directory(binaries));
    chmod(binaries.c_str(), 0777);
    RegistryLogLines log;
    AudioUnit unit = nullptr;
    EXPECT_NE(AudioComponentInstanceNew(c, &unit), noErr);
    EXPECT_EQ(unit, nullptr);
    EXPECT_EQ(log.count("could not be opened"), 1);
    chmod(binaries.c_str(), 0755);
    ASSERT_EQ(AudioComponentInstanceNew(c, &unit), noErr) << "the same module, trusted again";
    AudioComponentInstanceDispose(unit);
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// Bundles that cannot be loaded, or crash as they load, are skipped with a log line; the scan goes
// on and the program lives.
TEST_F(HostedVst3, BundlesThatCannotBeLoadedOrCrashAreSkippedWithALogLine) {
    const fs::path binary = folder / "Broken.vst3" / "Contents" / "x86_64-linux";
    fs::create_directories(binary);
    std::ofstream(binary / "Broken.so") << "not a shared library";
    const fs::path crashing = folder / "Crashing.vst3" / "Contents" / "x86_64-linux";
    fs::create_directories(crashing);
    fs::copy_file(PathFromProgram(CRASHING_MODULE), crashing / "Crashing.so");
    RegistryLogLines log;
    EXPECT_NE(hostedLoopkeep(), nullptr);
    EXPECT_EQ(log.count("Broken.vst3 is skipped: the bundle cannot be loaded"), 1);
    // A sanitizer's own handler turns the crash into an abnormal exit.
    EXPECT_EQ(log.count("Crashing.vst3 is skipped: the scan crashed") +
                  (kSanitized ? log.count("Crashing.vst3 is skipped: the bundle cannot be loaded") : 0),
              1);
    const AudioComponentDescription fx{kAudioUnitType_Effect, 0, 0, 0, 0};
    for (AudioComponent c = AudioComponentFindNext(nullptr, &fx); c; c = AudioComponentFindNext(c, &fx))
        EXPECT_EQ(componentName(c).find("Broken"), std::string::npos);
}

}  // namespace hostedvst3
