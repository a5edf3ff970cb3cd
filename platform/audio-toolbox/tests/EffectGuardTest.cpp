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
#include "LogLines.h"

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

#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <fcntl.h>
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
        AudioToolboxSimulation::reset();  // the watcher's timing too
    }

    AudioComponent effect(const char* subtype, Failure failure, int crashSignal = 0, int crashCode = SI_TKILL,
                          int crashAfterMs = 0) {
        const AudioComponentDescription desc{FourCC("aufx"), code(subtype), FourCC("Test"), 0, 0};
        AudioToolboxSimulation::EffectSpec spec;
        spec.failure = failure;
        spec.crashSignal = crashSignal;
        spec.crashCode = crashCode;
        spec.crashAfterMs = crashAfterMs;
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
        const std::string own = "loading-" + std::to_string(getpid()) + "-";
        for (const auto& entry : std::filesystem::directory_iterator(mFolder, error))
            EXPECT_TRUE(entry.path().filename() == "bypassed-effects" ||
                        entry.path().filename().string().rfind(own, 0) == 0)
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
        // What a quit would wait for: the stuck render, not the healthy one that comes and goes.
        EXPECT_EQ(AudioEffectGuard::rendersInsideLongerThan(std::chrono::milliseconds(100)), 1u);
        EXPECT_EQ(AudioEffectGuard::markStuckRenders(std::chrono::milliseconds(100)), 0u) << "marked already";
        AudioToolboxSimulation::releaseHungEffects();
        data.join();
        EXPECT_EQ(AudioEffectGuard::hungRenders(), 0u);
        EXPECT_EQ(AudioEffectGuard::rendersInsideLongerThan(std::chrono::milliseconds(100)), 0u);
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

// The tests' LV2 plug-ins of one folder, through lilv.
class Lv2EffectGuard : public EffectGuard {
protected:
    void TearDown() override {
        setenv("LV2_PATH", "", 1);
        EffectGuard::TearDown();
    }
    static AudioComponent lv2Effect(const char* lv2Path, const std::string& wanted) {
        setenv("LV2_PATH", lv2Path, 1);
        AudioComponentDescription fx{kAudioUnitType_Effect, 0, 0, 0, 0};
        for (AudioComponent c = AudioComponentFindNext(nullptr, &fx); c; c = AudioComponentFindNext(c, &fx)) {
            CFStringRef name = nullptr;
            if (AudioComponentCopyName(c, &name) != noErr) continue;
            char text[256] = {};
            CFStringGetCString(name, text, sizeof text, kCFStringEncodingUTF8);
            CFRelease(name);
            if (text == wanted) return c;
        }
        return nullptr;
    }
};

// The same with an LV2 plug-in's own code: its instantiate or run crashes, or its run stays two
// seconds.
class MisbehavingLv2 : public Lv2EffectGuard, public ::testing::WithParamInterface<FailingCase> {
protected:
    static AudioComponent misbehaving() {
        return lv2Effect(PathFromProgram(TEST_LV2_MISBEHAVING_FOLDER).c_str(), "Tessaro Tests: Misbehaving");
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

// An LV2 plug-in's work runs on its worker's thread, outside any render: a crash there marks the
// effect all the same.
TEST_F(Lv2EffectGuard, ACrashInAPlugInsWorkIsTheEffects) {
    const AudioComponent failing = lv2Effect(PathFromProgram(TEST_LV2_FOLDER).c_str(), "Tessaro Tests: Worker State");
    ASSERT_NE(failing, nullptr);
    const AudioComponent healthy = effect("Fine", Failure::None);
    constexpr AudioUnitParameterID kGain = 2;  // a new value is the plug-in's request for work
    EXPECT_DEATH(
        {
            setenv("TESSARO_TEST_LV2_CRASH_IN_WORK", "1", 1);
            AudioUnit unit = made(failing);
            if (unit && AudioUnitSetParameter(unit, kGain, kAudioUnitScope_Global, 0, 0.5f, 0) == noErr) {
                Rendered rendered(unit);
                for (int i = 0; i < 500; ++i) {
                    rendered.render();
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
            }
        },
        "");
    expectBypassedAtTheNextStart(failing, healthy, "Tessaro Tests: Worker State", Reason::Rendering);
}

// A fatal signal in a render on a data thread, while a healthy effect's render is inside on
// another thread: only the effect the signalled thread is inside is marked. The processor's
// faults and a signal the thread raises itself are its crash (a stack overflow too: the handler
// has a stack of its own); SIGXCPU, which the system hands to the thread that ran past its
// real-time limit, marks the effect that thread has been spinning in; a signal sent to the
// process (kill) is no effect's doing.
struct SignalCase {
    const char* subtype;
    Failure failure;
    int signal;  // 0: the effect's invalid write
    int code;    // how it comes to the thread (raised by the effect, from the system, by kill)
    int afterMs;  // inside the render for so long first
    bool marked;
    Reason reason;
};

class FatalSignal : public EffectGuard, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(FatalSignal, MarksOnlyTheEffectItsThreadIsInside) {
    const SignalCase c = GetParam();
    const AudioComponent failing = effect(c.subtype, c.failure, c.signal, c.code, c.afterMs);
    const AudioComponent bystander = effect("Heal", Failure::HangInRender);
    const AudioComponent healthy = effect("Fine", Failure::None);
    EXPECT_DEATH(
        {
            AudioUnit other = made(bystander);
            std::thread([other] { Rendered(other).render(); }).detach();
            while (AudioToolboxSimulation::hangingEffects() < 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            AudioUnit unit = made(failing);
            std::thread([unit] { Rendered(unit).render(); }).join();
            std::_Exit(0);  // the signal did not end the process
        },
        "");
    if (c.marked) {
        expectBypassedAtTheNextStart(failing, healthy, std::string("Test: ") + c.subtype, c.reason);
    } else {
        AudioEffectGuard::setFolder(mFolder);
        EXPECT_TRUE(AudioEffectGuard::bypassedEffects().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FatalSignal,
    ::testing::Values(SignalCase{"Segv", Failure::CrashInRender, 0, SI_TKILL, 0, true, Reason::Rendering},
                      SignalCase{"Ovfl", Failure::OverflowStackInRender, 0, SI_TKILL, 0, true, Reason::Rendering},
                      SignalCase{"Bus_", Failure::CrashInRender, SIGBUS, SI_TKILL, 0, true, Reason::Rendering},
                      SignalCase{"Ill_", Failure::CrashInRender, SIGILL, SI_TKILL, 0, true, Reason::Rendering},
                      SignalCase{"Fpe_", Failure::CrashInRender, SIGFPE, SI_TKILL, 0, true, Reason::Rendering},
                      SignalCase{"Abrt", Failure::CrashInRender, SIGABRT, SI_TKILL, 0, true, Reason::Rendering},
                      SignalCase{"Trap", Failure::CrashInRender, SIGTRAP, SI_TKILL, 0, true, Reason::Rendering},
                      SignalCase{"Sys_", Failure::CrashInRender, SIGSYS, SI_TKILL, 0, true, Reason::Rendering},
                      // 200 ms: many periods of its render; at once: it did not spin.
                      SignalCase{"Xcpu", Failure::CrashInRender, SIGXCPU, SI_KERNEL, 200, true, Reason::Hang},
                      SignalCase{"XcpN", Failure::CrashInRender, SIGXCPU, SI_KERNEL, 0, false, Reason::Hang},
                      SignalCase{"Kill", Failure::CrashInRender, SIGSEGV, SI_USER, 200, false, Reason::Rendering}),
    [](const ::testing::TestParamInfo<SignalCase>& info) { return std::string(info.param.subtype); });

// A render that takes long but returns (a plug-in that blocks once, a machine under load) is
// logged, not taken for a hang: the effect is not bypassed.
TEST_F(EffectGuard, ARenderThatReturnsLateIsLoggedNotMarked) {
    RegistryLogLines log;
    std::atomic<int> hangs{0};
    AudioEffectGuard::setHangHandler([&hangs](const AudioEffectGuard::BypassedEffect&) { ++hangs; });
    const AudioComponentDescription desc{FourCC("aufx"), code("Slow"), FourCC("Test"), 0, 0};
    AudioUnit unit = made(effect("Slow", Failure::HangInRender));
    ASSERT_NE(unit, nullptr);
    std::thread data([unit] { Rendered(unit).render(); });
    while (AudioToolboxSimulation::hangingEffects() < 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    AudioToolboxSimulation::releaseHungEffects();
    data.join();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (log.count("\"Test: Slow\" (aufx/Slow/Test) took") == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(log.count("\"Test: Slow\" (aufx/Slow/Test) took"), 1);
    EXPECT_EQ(hangs.load(), 0);
    EXPECT_FALSE(AudioEffectGuard::isBypassed(desc));
    AudioEffectGuard::setFolder(mFolder);  // the next start
    EXPECT_FALSE(AudioEffectGuard::isBypassed(desc));
    AudioComponentInstanceDispose(unit);
}

// A unit that goes while its render is still inside (a stuck thread): its slot is not handed
// to the next unit, which would be taken for hung when the old render returns; the stuck
// render still counts as hung until it returns.
TEST_F(EffectGuard, ASlotIsReusedOnlyWhenNoRenderIsInside) {
    using namespace AudioToolboxInternal;
    AudioToolboxSimulation::setEffectGuardTiming(std::chrono::milliseconds(20), std::chrono::milliseconds(200));
    std::mutex mutex;
    std::vector<std::string> hangs;
    AudioEffectGuard::setHangHandler([&](const AudioEffectGuard::BypassedEffect& e) {
        std::lock_guard<std::mutex> lock(mutex);
        hangs.push_back(e.key);
    });
    const AudioComponentDescription first{FourCC("aufx"), code("Old_"), FourCC("Test"), 0, 0};
    const AudioComponentDescription second{FourCC("aufx"), code("New_"), FourCC("Test"), 0, 0};
    EffectGuardSlot* old = acquireEffectGuardSlot(first, "Test: Old");
    ASSERT_NE(old, nullptr);
    std::atomic<bool> inside{false}, leave{false};
    std::thread stuck([&] {
        EffectRenderScope scope(old, 256, 48000);
        inside = true;
        while (!leave) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    while (!inside) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
         AudioEffectGuard::hungRenders() == 0 && std::chrono::steady_clock::now() < end;)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    releaseEffectGuardSlot(old);
    EXPECT_EQ(AudioEffectGuard::hungRenders(), 1u) << "its unit is gone, its thread is still inside";
    EffectGuardSlot* next = acquireEffectGuardSlot(second, "Test: New");
    ASSERT_NE(next, nullptr);
    leave = true;
    stuck.join();
    EXPECT_EQ(AudioEffectGuard::hungRenders(), 0u);
    std::thread data([next] {
        for (int i = 0; i < 3; ++i) EffectRenderScope scope(next, 256, 48000);
    });
    data.join();
    std::this_thread::sleep_for(std::chrono::milliseconds(600));  // three times the hang limit
    releaseEffectGuardSlot(next);
    AudioEffectGuard::setHangHandler(nullptr);
    EXPECT_EQ(hangs, std::vector<std::string>{"aufx/Old_/Test"});
    EXPECT_FALSE(AudioEffectGuard::isBypassed(second));
    EXPECT_EQ(AudioEffectGuard::hungRenders(), 0u);
}

// Marks that runs left, as the next start reads them: a loading mark counts only when its run is
// gone. A run is known by the lock it holds on its loading marks, not by a process id that is
// reused (by this very process, by another one); marks of runs before the lock count by id.
TEST_F(EffectGuard, MarksOfRunsThatAreGoneCountWhateverTheirProcessIdNowIs) {
    const std::string own = std::to_string(getpid());
    struct Mark {
        std::string file;
        const char* subtype;
        bool liveRunHoldsIt;
        bool counts;
        Reason reason;
    };
    const std::vector<Mark> marks = {
        {"loading-" + own + "-0123456789abcdef", "OwnP", false, true, Reason::Loading},  // a dead run with this id
        {"loading-1-fedcba9876543210", "Init", false, true, Reason::Loading},            // its id now taken by init
        {"loading-1-00000000000000aa", "Live", true, false, Reason::Loading},            // a run that lives
        {"loading-" + own, "OldO", false, true, Reason::Loading},                         // earlier runs' names
        {"loading-1-1-0", "OldL", false, false, Reason::Loading},
        {"loading-999999999-1-0", "OldG", false, true, Reason::Loading},
        {"crashed-" + own + "-0123456789abcdef-3", "Crsh", false, true, Reason::Rendering},
        {"crashed-999999999-0", "OldC", false, true, Reason::Rendering},
        {"hung-1-0123456789abcdef-7", "Spun", false, true, Reason::Hang},
    };
    AudioEffectGuard::setFolder("");
    std::vector<int> held;
    for (const auto& m : marks) {
        const std::string path = mFolder + "/" + m.file;
        std::FILE* f = std::fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fprintf(f, "aufx/%s/Test\tTest: %s\n", m.subtype, m.subtype);
        std::fclose(f);
        if (m.liveRunHoldsIt) {
            held.push_back(open(path.c_str(), O_RDONLY | O_CLOEXEC));
            ASSERT_EQ(flock(held.back(), LOCK_EX), 0);
        }
    }
    AudioEffectGuard::setFolder(mFolder);
    const auto list = AudioEffectGuard::bypassedEffects();
    for (const auto& m : marks) {
        const std::string key = std::string("aufx/") + m.subtype + "/Test";
        const auto e = std::find_if(list.begin(), list.end(), [&key](const auto& b) { return b.key == key; });
        EXPECT_EQ(e != list.end(), m.counts) << m.file;
        if (e != list.end()) {
            EXPECT_EQ(e->reason, m.reason) << m.file;
        }
        EXPECT_EQ(std::filesystem::exists(mFolder + "/" + m.file), !m.counts) << m.file;
    }
    for (int fd : held) close(fd);
}

// The marks decide which effects are bypassed: a folder others may write to is not used at all
// (said once, its files left as found), and a mark or list that is no regular file (a pipe) is
// passed over without waiting on it; names read back are cleaned as menus show them.
TEST_F(EffectGuard, OnlyAMarksFolderOfTheUsersAloneAndRegularMarksAreRead) {
    namespace fs = std::filesystem;
    AudioEffectGuard::setFolder("");
    auto mark = [this](const std::string& file, const std::string& text) {
        std::FILE* f = std::fopen((mFolder + "/" + file).c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(text.c_str(), f);
        std::fclose(f);
    };
    mark("crashed-999999999-0", "aufx/Open/Test\tTest: Open\n");
    for (mode_t mode : {mode_t(0777), mode_t(0770)}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(chmod(mFolder.c_str(), mode), 0);
        RegistryLogLines log;
        AudioEffectGuard::setFolder(mFolder);
        EXPECT_TRUE(AudioEffectGuard::bypassedEffects().empty());
        EXPECT_EQ(log.count("are not used: others may write to it"), 1);
        EXPECT_TRUE(fs::exists(mFolder + "/crashed-999999999-0")) << "left as found";
        AudioEffectGuard::setFolder("");
    }
    ASSERT_EQ(chmod(mFolder.c_str(), 0700), 0);
    fs::remove(mFolder + "/crashed-999999999-0");

    const std::vector<std::string> pipes = {"crashed-999999998-0", "loading-999999997", "bypassed-effects"};
    for (const auto& p : pipes) ASSERT_EQ(mkfifo((mFolder + "/" + p).c_str(), 0600), 0) << p;
    mark("hung-999999996-1", "aufx/Name/Test\tTest: \x1b[31mRed\xE2\x80\xAE" "evil\n");
    std::atomic<bool> done{false};
    std::thread start([this, &done] {
        AudioEffectGuard::setFolder(mFolder);
        done = true;
    });
    for (int i = 0; i < 500 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const bool waited = !done;
    while (!done)  // a start stuck on a pipe is let go
        for (const auto& p : pipes)
            if (const int fd = open((mFolder + "/" + p).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); fd >= 0) close(fd);
    start.join();
    EXPECT_FALSE(waited) << "the start waited on a pipe";
    const auto list = AudioEffectGuard::bypassedEffects();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].key, "aufx/Name/Test");
    EXPECT_EQ(list[0].name, "Test:  [31mRed evil");
}

// What the data thread pays for being watched: two atomic additions and a few stores, no
// allocation, also in its first render, which installs its signal stack; the watcher, a thread
// of its own, sleeps while no effect exists.
TEST_F(EffectGuard, AWatchedRenderAllocatesNothing) {
    AudioUnit unit = made(effect("Fine", Failure::None));
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(AudioToolboxSimulation::effectGuardSlotsInUse(), 1u);
    Rendered r(unit);
    ASSERT_EQ(r.render(), noErr);  // the unit's own first-render work, on this thread
    long allocations = -1;
    bool ownStack = false;
    std::thread data([&] {
        AllocationCounter counter;
        for (int i = 0; i < 200; ++i) r.render();
        allocations = counter.count();
        stack_t stack{};
        ownStack = sigaltstack(nullptr, &stack) == 0 && (stack.ss_flags & SS_DISABLE) == 0;
    });
    data.join();
    EXPECT_EQ(allocations, 0);
    EXPECT_TRUE(ownStack) << "a render thread has a signal stack";
    EXPECT_EQ(r.left(100), 0.5f);
    AudioComponentInstanceDispose(unit);
    EXPECT_EQ(AudioToolboxSimulation::effectGuardSlotsInUse(), 0u);
}

// Render threads come and go (a device stopped and started, the audio server restarted): each
// has a signal stack while it renders, and those of threads gone are used again.
TEST_F(EffectGuard, RenderThreadsThatComeAndGoEachHaveASignalStack) {
    const AudioComponent fine = effect("Fine", Failure::None);
    int without = 0;
    for (int i = 0; i < 100; ++i) {  // more than there are stacks
        AudioUnit unit = made(fine);
        ASSERT_NE(unit, nullptr);
        std::thread([unit, &without] {
            Rendered(unit).render();
            stack_t stack{};
            if (sigaltstack(nullptr, &stack) != 0 || (stack.ss_flags & SS_DISABLE) != 0) ++without;
        }).join();
        AudioComponentInstanceDispose(unit);
    }
    EXPECT_EQ(without, 0);
}

}  // namespace
