// The effect guard: an effect that crashes as it is made, crashes in its render or hangs in its
// render leaves a mark; the next start (setFolder) bypasses it until the user enables it again.
// The crashes happen for real, in a child process (a death test re-running this program).

#include "audio-toolbox/AudioToolbox.h"
#include "audio-toolbox/EffectGuard.h"
#include "audio-toolbox/Simulation.h"
#include "core-audio/Simulation.h"
#include "core-foundation/CoreFoundation.h"
#include "portable-core/tests/AllocationCounter.h"
#include "portable-core/tests/SourceTree.h"
#include "portable-core/tests/TestOutputFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

using Failure = AudioToolboxSimulation::EffectSpec::Failure;
using AudioEffectGuard::Reason;

constexpr const char* kChildFolder = "EFFECT_GUARD_TEST_FOLDER";

OSType code(const char* s) { return FourCC({s[0], s[1], s[2], s[3], 0}); }

// A unit fed a constant, rendered in slices of 256 frames into its own buffers.
class Rendered {
public:
    explicit Rendered(AudioUnit unit) : mUnit(unit) {
        AURenderCallbackStruct source{[](void*, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32,
                                         UInt32 frames, AudioBufferList* io) -> OSStatus {
                                          for (UInt32 b = 0; b < io->mNumberBuffers; ++b)
                                              for (UInt32 f = 0; f < frames; ++f)
                                                  static_cast<float*>(io->mBuffers[b].mData)[f] = 0.5f;
                                          return noErr;
                                      },
                                      nullptr};
        AudioUnitSetProperty(mUnit, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, &source,
                             sizeof source);
        mStorage.resize(offsetof(AudioBufferList, mBuffers) + 2 * sizeof(AudioBuffer));
    }
    OSStatus render() {
        auto* list = reinterpret_cast<AudioBufferList*>(mStorage.data());
        list->mNumberBuffers = 2;
        list->mBuffers[0] = {1, 1024, mLeft.data()};
        (&list->mBuffers[0])[1] = {1, 1024, mRight.data()};
        AudioTimeStamp t{};
        t.mFlags = kAudioTimeStampSampleTimeValid;
        t.mSampleTime = mTime;
        mTime += 256;
        AudioUnitRenderActionFlags flags = 0;
        return AudioUnitRender(mUnit, &flags, &t, 0, 256, list);
    }
    float left(size_t i) const { return mLeft[i]; }

private:
    AudioUnit mUnit;
    std::vector<UInt8> mStorage;
    std::vector<float> mLeft = std::vector<float>(256), mRight = std::vector<float>(256);
    Float64 mTime = 0;
};

class EffectGuard : public ::testing::Test {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");  // the child runs this test again, alone
        CoreAudioSimulation::reset();
        AudioToolboxSimulation::reset();
        // The death test's child writes its marks where its parent reads them.
        if (const char* inherited = std::getenv(kChildFolder)) {
            mFolder = inherited;
        } else {
            mOwn = std::make_unique<TestOutputFolder>("effect-guard");
            mFolder = (mOwn->path() / "effects").string();
            setenv(kChildFolder, mFolder.c_str(), 1);
        }
        AudioEffectGuard::setFolder(mFolder);
    }
    void TearDown() override {
        unsetenv(kChildFolder);
        AudioEffectGuard::setHangHandler(nullptr);
        AudioEffectGuard::setFolder("");
        AudioToolboxSimulation::setEffectGuardTiming(std::chrono::milliseconds(100), std::chrono::milliseconds(500));
        AudioToolboxSimulation::reset();
    }

    AudioComponent effect(const char* subtype, Failure failure) {
        const AudioComponentDescription desc{FourCC("aufx"), code(subtype), FourCC("Test"), 0, 0};
        AudioToolboxSimulation::EffectSpec spec;
        spec.failure = failure;
        AudioToolboxSimulation::registerEffect(desc, std::string("Test: ") + subtype, spec);
        return AudioComponentFindNext(nullptr, &desc);
    }

    static AudioUnit made(AudioComponent c) {
        AudioUnit unit = nullptr;
        if (AudioComponentInstanceNew(c, &unit) != noErr) return nullptr;
        if (AudioUnitInitialize(unit) != noErr) {
            AudioComponentInstanceDispose(unit);
            return nullptr;
        }
        return unit;
    }

    // The next start after a failure of the effect: bypassed (the registry refuses it, others
    // load), new once, then told; enabled again, nothing of it is left.
    void expectBypassedAtTheNextStart(AudioComponent failing, AudioComponent healthy, const std::string& name,
                                      Reason reason) {
        AudioComponentDescription desc{};
        ASSERT_EQ(AudioComponentGetDescription(failing, &desc), noErr);
        const std::string key = AudioEffectGuard::effectKey(desc);
        AudioEffectGuard::setFolder(mFolder);  // the next start
        auto list = AudioEffectGuard::bypassedEffects();
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].key, key);
        EXPECT_EQ(list[0].name, name);
        EXPECT_EQ(list[0].reason, reason);
        EXPECT_FALSE(list[0].told);
        AudioUnit refused = nullptr;
        EXPECT_EQ(AudioComponentInstanceNew(failing, &refused), kAudioUnitErr_FailedInitialization);
        EXPECT_EQ(refused, nullptr);
        AudioUnit fine = made(healthy);
        EXPECT_NE(fine, nullptr) << "other effects load";
        if (fine) AudioComponentInstanceDispose(fine);

        AudioEffectGuard::setTold({key});
        AudioEffectGuard::setFolder(mFolder);  // the start after: still bypassed, no longer new
        list = AudioEffectGuard::bypassedEffects();
        ASSERT_EQ(list.size(), 1u);
        EXPECT_TRUE(list[0].told);
        EXPECT_TRUE(AudioEffectGuard::isBypassed(desc));

        AudioEffectGuard::enableAgain({key});
        AudioEffectGuard::setFolder(mFolder);
        EXPECT_TRUE(AudioEffectGuard::bypassedEffects().empty());
        EXPECT_FALSE(AudioEffectGuard::isBypassed(desc));
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(mFolder, error))
            EXPECT_TRUE(entry.path().filename() == "bypassed-effects" ||
                        entry.path().filename() == "loading-" + std::to_string(getpid()))
                << entry.path() << ": no mark is left behind";
    }

    std::unique_ptr<TestOutputFolder> mOwn;
    std::string mFolder;
};

struct FailingCase {
    const char* subtype;
    Failure failure;
    Reason reason;
};

class FailingEffect : public EffectGuard, public ::testing::WithParamInterface<FailingCase> {};

// Each case: the effect fails once, then is bypassed at the next start and said to be new
// there once, and loads again when the user enables it.
TEST_P(FailingEffect, IsBypassedAtTheNextStartUntilEnabledAgain) {
    const FailingCase c = GetParam();
    AudioToolboxSimulation::setEffectGuardTiming(std::chrono::milliseconds(20), std::chrono::milliseconds(200));
    const AudioComponent failing = effect(c.subtype, c.failure);
    const AudioComponent healthy = effect("Fine", Failure::None);
    ASSERT_NE(failing, nullptr);
    const AudioComponentDescription desc{FourCC("aufx"), code(c.subtype), FourCC("Test"), 0, 0};
    const std::string key = AudioEffectGuard::effectKey(desc);
    EXPECT_EQ(key, std::string("aufx/") + c.subtype + "/Test");

    if (c.failure == Failure::HangInRender) {
        // The data thread is stuck inside the effect; a healthy effect beside it keeps
        // rendering on another thread and is not taken for a hang.
        std::mutex mutex;
        std::condition_variable told;
        std::vector<AudioEffectGuard::BypassedEffect> hangs;
        AudioEffectGuard::setHangHandler([&](const AudioEffectGuard::BypassedEffect& e) {
            std::lock_guard<std::mutex> lock(mutex);
            hangs.push_back(e);
            told.notify_all();
        });
        AudioUnit unit = made(failing), fine = made(healthy);
        ASSERT_NE(unit, nullptr);
        ASSERT_NE(fine, nullptr);
        std::atomic<bool> stop{false};
        std::thread data([unit] { Rendered(unit).render(); });
        std::thread other([fine, &stop] {
            Rendered r(fine);
            while (!stop.load()) {
                r.render();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        {
            std::unique_lock<std::mutex> lock(mutex);
            EXPECT_TRUE(told.wait_for(lock, std::chrono::seconds(20), [&] { return !hangs.empty(); }));
        }
        EXPECT_EQ(AudioEffectGuard::hungRenders(), 1u);
        AudioToolboxSimulation::releaseHungEffects();
        data.join();
        EXPECT_EQ(AudioEffectGuard::hungRenders(), 0u);
        stop = true;
        other.join();
        AudioEffectGuard::setHangHandler(nullptr);
        ASSERT_EQ(hangs.size(), 1u);
        EXPECT_EQ(hangs[0].key, key);
        EXPECT_EQ(hangs[0].name, std::string("Test: ") + c.subtype);
        EXPECT_EQ(hangs[0].reason, Reason::Hang);
        EXPECT_TRUE(AudioEffectGuard::isBypassed(desc)) << "marked at once, for the next start";
        AudioComponentInstanceDispose(unit);
        AudioComponentInstanceDispose(fine);
    } else {
        // A real crash, in a child process; this process is the next start.
        EXPECT_DEATH(
            {
                AudioUnit unit = made(failing);
                if (unit) Rendered(unit).render();
            },
            "");
        EXPECT_FALSE(AudioEffectGuard::isBypassed(desc)) << "nothing known before the next start";
    }

    expectBypassedAtTheNextStart(failing, healthy, std::string("Test: ") + c.subtype, c.reason);
}

INSTANTIATE_TEST_SUITE_P(Cases, FailingEffect,
                         ::testing::Values(FailingCase{"CrMk", Failure::CrashWhenMade, Reason::Loading},
                                           FailingCase{"CrRn", Failure::CrashInRender, Reason::Rendering},
                                           FailingCase{"HgRn", Failure::HangInRender, Reason::Hang}),
                         [](const ::testing::TestParamInfo<FailingCase>& info) {
                             return std::string(info.param.subtype);
                         });

// The same with an LV2 plug-in's own code, through lilv: its instantiate or run crashes, or its
// run stays two seconds.
class MisbehavingLv2 : public EffectGuard, public ::testing::WithParamInterface<FailingCase> {
protected:
    void SetUp() override {
        EffectGuard::SetUp();
        setenv("LV2_PATH", PathFromProgram(TEST_LV2_MISBEHAVING_FOLDER).c_str(), 1);
    }
    void TearDown() override {
        setenv("LV2_PATH", "", 1);
        EffectGuard::TearDown();
    }
    static AudioComponent misbehaving() {
        AudioComponentDescription fx{kAudioUnitType_Effect, 0, 0, 0, 0};
        for (AudioComponent c = AudioComponentFindNext(nullptr, &fx); c; c = AudioComponentFindNext(c, &fx)) {
            CFStringRef name = nullptr;
            if (AudioComponentCopyName(c, &name) != noErr) continue;
            char text[256] = {};
            CFStringGetCString(name, text, sizeof text, kCFStringEncodingUTF8);
            CFRelease(name);
            if (std::string(text) == "Tessaro Tests: Misbehaving") return c;
        }
        return nullptr;
    }
};

TEST_P(MisbehavingLv2, IsBypassedAtTheNextStartUntilEnabledAgain) {
    const FailingCase c = GetParam();
    AudioToolboxSimulation::setEffectGuardTiming(std::chrono::milliseconds(20), std::chrono::milliseconds(200));
    const AudioComponent failing = misbehaving();
    ASSERT_NE(failing, nullptr);
    const AudioComponent healthy = effect("Fine", Failure::None);
    constexpr AudioUnitParameterID kFault = 2;  // the port index
    if (c.failure == Failure::HangInRender) {
        std::atomic<int> hangs{0};
        AudioEffectGuard::setHangHandler([&hangs](const AudioEffectGuard::BypassedEffect&) { ++hangs; });
        AudioUnit unit = made(failing);
        ASSERT_NE(unit, nullptr);
        ASSERT_EQ(AudioUnitSetParameter(unit, kFault, kAudioUnitScope_Global, 0, 2.0f, 0), noErr);
        std::thread data([unit] { Rendered(unit).render(); });
        data.join();  // the plug-in's run returns by itself, seconds later
        AudioEffectGuard::setHangHandler(nullptr);
        EXPECT_EQ(hangs.load(), 1);
        EXPECT_EQ(AudioEffectGuard::hungRenders(), 0u) << "returned: its thread is back";
        AudioComponentInstanceDispose(unit);
    } else {
        EXPECT_DEATH(
            {
                if (c.failure == Failure::CrashWhenMade) setenv("TESSARO_TEST_LV2_CRASH_WHEN_MADE", "1", 1);
                AudioUnit unit = made(failing);
                if (unit && AudioUnitSetParameter(unit, kFault, kAudioUnitScope_Global, 0, 1.0f, 0) == noErr)
                    Rendered(unit).render();
            },
            "");
    }
    expectBypassedAtTheNextStart(failing, healthy, "Tessaro Tests: Misbehaving", c.reason);
}

INSTANTIATE_TEST_SUITE_P(Cases, MisbehavingLv2,
                         ::testing::Values(FailingCase{"Made", Failure::CrashWhenMade, Reason::Loading},
                                           FailingCase{"Run", Failure::CrashInRender, Reason::Rendering},
                                           FailingCase{"Hang", Failure::HangInRender, Reason::Hang}),
                         [](const ::testing::TestParamInfo<FailingCase>& info) {
                             return std::string(info.param.subtype);
                         });

// A loading mark of a process that still runs is not a crash; one of a process gone is.
TEST_F(EffectGuard, ALoadingMarkCountsOnlyWhenItsProcessIsGone) {
    const std::string line = "aufx/Live/Test\tTest: Live\n";
    {
        std::FILE* f = std::fopen((mFolder + "/loading-1-1-0").c_str(), "w");  // init: alive
        ASSERT_NE(f, nullptr);
        std::fputs(line.c_str(), f);
        std::fclose(f);
    }
    AudioEffectGuard::setFolder(mFolder);
    EXPECT_TRUE(AudioEffectGuard::bypassedEffects().empty());
    EXPECT_TRUE(std::filesystem::exists(mFolder + "/loading-1-1-0"));
    std::filesystem::rename(mFolder + "/loading-1-1-0", mFolder + "/loading-999999999-1-0");
    AudioEffectGuard::setFolder(mFolder);
    const auto list = AudioEffectGuard::bypassedEffects();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].key, "aufx/Live/Test");
    EXPECT_EQ(list[0].reason, Reason::Loading);
}

// What the data thread pays for being watched: two atomic additions and two stores, no
// allocation; the watcher, a thread of its own, sleeps while no effect exists.
TEST_F(EffectGuard, AWatchedRenderAllocatesNothing) {
    AudioUnit unit = made(effect("Fine", Failure::None));
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(AudioToolboxSimulation::effectGuardSlotsInUse(), 1u);
    Rendered r(unit);
    ASSERT_EQ(r.render(), noErr);
    long allocations = -1;
    {
        AllocationCounter counter;
        for (int i = 0; i < 200; ++i) r.render();
        allocations = counter.count();
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(r.left(100), 0.5f);
    AudioComponentInstanceDispose(unit);
    EXPECT_EQ(AudioToolboxSimulation::effectGuardSlotsInUse(), 0u);
}

}  // namespace
