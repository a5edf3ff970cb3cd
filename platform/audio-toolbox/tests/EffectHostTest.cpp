// Effects whose code is not ours run in a host process of their own: heard through it at their
// parameters, their state carried to another instance, rendered without allocating and without
// waiting past the deadline; the program maps none of their code. A host that crashes, hangs or
// spins in any call, or is killed, leaves its effect marked with the right reason and bypassed
// (its input plays on), its process gone and later instances refused. A host that floods its
// socket or reaches for another host costs the other host's effects nothing.

#include "audio-toolbox/AUGraph.h"
#include "audio-toolbox/AudioToolbox.h"
#include "audio-toolbox/AudioUnitUtilities.h"
#include "audio-toolbox/EffectGuard.h"
#include "audio-toolbox/EffectHostWire.h"
#include "audio-toolbox/EffectHosts.h"
#include "audio-toolbox/HostedEffectUnit.h"
#include "audio-toolbox/Simulation.h"
#include "audio-toolbox/tests/LogLines.h"
#include "core-audio/Simulation.h"
#include "core-foundation/CoreFoundation.h"
#include "portable-core/tests/AllocationCounter.h"
#include "portable-core/tests/SourceTree.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <signal.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/allocator_interface.h>
#define EFFECT_HOST_TEST_ASAN 1
#endif
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define EFFECT_HOST_TEST_SANITIZED 1
#endif
#endif

namespace effecthost {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double kRate = 48000;
constexpr UInt32 kSlice = 512;
constexpr UInt32 kFadeFrames = 64;  // a switch to or from the effect's sound fades over these
constexpr const char* kFaultName = "Tessaro Tests: Fault On Demand";
constexpr float kLevel = 0.5f;         // the tone's amplitude
constexpr float kFaultGain = 0.501187f;  // -6 dB, the fault effect's default

AudioComponent named(const std::string& name) {
    AudioComponentDescription fx{kAudioUnitType_Effect, 0, 0, 0, 0};
    for (AudioComponent c = AudioComponentFindNext(nullptr, &fx); c; c = AudioComponentFindNext(c, &fx)) {
        CFStringRef n = nullptr;
        if (AudioComponentCopyName(c, &n) != noErr) continue;
        char buf[512] = {};
        CFStringGetCString(n, buf, sizeof buf, kCFStringEncodingUTF8);
        CFRelease(n);
        if (name == buf) return c;
    }
    return nullptr;
}

std::string keyOf(AudioComponent c) {
    AudioComponentDescription d{};
    AudioComponentGetDescription(c, &d);
    return AudioEffectGuard::effectKey(d);
}

OSStatus feed(void* context, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32 frames,
              AudioBufferList* io) {
    auto* frame = static_cast<uint64_t*>(context);
    for (UInt32 f = 0; f < frames; ++f) {
        const float s = kLevel * float(std::sin(2.0 * M_PI * 1000.0 * double(*frame + f) / kRate));
        for (UInt32 b = 0; b < io->mNumberBuffers; ++b) static_cast<float*>(io->mBuffers[b].mData)[f] = s;
    }
    *frame += frames;
    return noErr;
}

// A stereo unit at 48 kHz over a 1 kHz tone of amplitude kLevel.
struct Unit {
    explicit Unit(AudioComponent component) {
        made = AudioComponentInstanceNew(component, &unit);
        if (made != noErr) return;
        const AudioStreamBasicDescription format{
            kRate, kAudioFormatLinearPCM,
            kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked | kAudioFormatFlagIsNonInterleaved, 4, 1, 4, 2, 32, 0};
        for (AudioUnitScope scope : {kAudioUnitScope_Input, kAudioUnitScope_Output})
            EXPECT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_StreamFormat, scope, 0, &format, sizeof format), noErr);
        const UInt32 slice = kSlice;
        EXPECT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0, &slice, 4),
                  noErr);
        AURenderCallbackStruct source{&feed, &frame};
        EXPECT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, &source,
                                       sizeof source),
                  noErr);
        EXPECT_EQ(AudioUnitInitialize(unit), noErr);
    }
    ~Unit() {
        if (unit) AudioComponentInstanceDispose(unit);
    }
    bool waitReady(std::chrono::seconds limit = std::chrono::seconds(20)) {
        const auto until = Clock::now() + limit;
        while (!AudioToolboxSimulation::effectHostReady(unit) && Clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return AudioToolboxSimulation::effectHostReady(unit);
    }
    // One cycle; its peak (both channels alike) and how long the call took.
    float render(Clock::duration* took = nullptr, long* allocations = nullptr) {
        AudioBufferList* list = reinterpret_cast<AudioBufferList*>(storage);
        list->mNumberBuffers = 2;
        list->mBuffers[0] = {1, kSlice * 4, left};
        (&list->mBuffers[0])[1] = {1, kSlice * 4, right};
        AudioTimeStamp t{};
        t.mSampleTime = double(frame);
        t.mFlags = kAudioTimeStampSampleTimeValid;
        AudioUnitRenderActionFlags flags = 0;
        const auto start = Clock::now();
        OSStatus status;
        {
            AllocationCounter counter;
            status = AudioUnitRender(unit, &flags, &t, 0, kSlice, list);
            if (allocations) *allocations = counter.count();
        }
        if (took) *took = Clock::now() - start;
        EXPECT_EQ(status, noErr);
        // A switch between the effect's sound and its input fades over the cycle's first frames:
        // the peak is the rest's.
        float peak = 0;
        for (UInt32 f = 0; f < kSlice; ++f) {
            if (f >= kFadeFrames) peak = std::max(peak, std::fabs(left[f]));
            EXPECT_FLOAT_EQ(left[f], right[f]);
        }
        return peak;
    }
    OSStatus made = noErr;
    AudioUnit unit = nullptr;
    uint64_t frame = 0;
    float left[kSlice] = {}, right[kSlice] = {};
    alignas(AudioBufferList) unsigned char storage[offsetof(AudioBufferList, mBuffers) + 2 * sizeof(AudioBuffer)];
};

bool processAlive(pid_t pid) { return pid > 0 && kill(pid, 0) == 0; }

// A process's command name and state, by /proc ("" when it is gone).
std::pair<std::string, char> nameAndState(pid_t pid, pid_t* parent = nullptr) {
    // One line, read through the stream (a process that ends while it is read fails the read
    // rather than throwing out of a buffer iterator).
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    const size_t open = text.find('('), close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 2 >= text.size()) return {"", 0};
    if (parent) *parent = pid_t(std::atol(text.c_str() + close + 4));
    return {text.substr(open + 1, close - open - 1), text[close + 2]};
}

// Running (not a zombie) under that command name.
bool runningAs(pid_t pid, const std::string& name) {
    const auto [seen, state] = nameAndState(pid);
    return seen == name && state != 'Z';
}

constexpr const char* kHostName = "tessaro-effect-";  // the host program's name as /proc keeps it

// The process an effect host's warden (the process the program started) runs the host in: its
// child of that program; 0 while there is none.
pid_t hostInside(pid_t warden) {
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const pid_t pid = pid_t(std::atol(entry.path().filename().c_str()));
        pid_t parent = 0;
        if (pid > 0 && nameAndState(pid, &parent).first == kHostName && parent == warden) return pid;
    }
    return 0;
}

bool eventually(const std::function<bool()>& condition, std::chrono::seconds limit = std::chrono::seconds(10)) {
    const auto until = Clock::now() + limit;
    while (!condition()) {
        if (Clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Lines of this process's mappings that name text (other tests of this program may have
// loaded plug-ins in process before).
size_t mappings(const std::string& text) {
    std::ifstream maps("/proc/self/maps");
    size_t n = 0;
    for (std::string line; std::getline(maps, line);) n += line.find(text) != std::string::npos;
    return n;
}

// This process's resident memory in KiB ("VmRSS:"), or its peak since resetPeakResident()
// ("VmHWM:"); what the allocator keeps freed is given back first (it is no memory of the program's).
long residentKiB(const char* field = "VmRSS:") {
#ifdef EFFECT_HOST_TEST_ASAN
    __sanitizer_purge_allocator();
#else
    malloc_trim(0);
#endif
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
    return -1;
}
void resetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }
constexpr float kSetDecibels = -3.0f;                 // the value the fault rows' parameter set gives
const float kSetGain = std::pow(10.0f, kSetDecibels / 20.0f);
constexpr long kMessageMostKiB = 64 * 1024;  // the largest message the program takes from a host
// A sanitizer's shadow memory and quarantine grow what a message of that size makes resident.
#ifdef EFFECT_HOST_TEST_SANITIZED
constexpr long kResidentFactor = 3;
#else
constexpr long kResidentFactor = 1;
#endif

// The supervisor's lines that say an effect's host ended or the effect is bypassed.
int faultLines(const RegistryLogLines& log, const std::string& name) {
    std::lock_guard<std::mutex> lock(log.mutex);
    return int(std::count_if(log.lines.begin(), log.lines.end(), [&](const std::string& line) {
        return line.find("\"" + name + "\"") != std::string::npos &&
               (line.find(": it is bypassed") != std::string::npos || line.find(": it is ended") != std::string::npos);
    }));
}

// Each line of words, for the first fault effect alone ("a:").
std::string forAOnly(const std::string& words) {
    std::string out;
    size_t at = 0;
    while (at <= words.size()) {
        const size_t end = std::min(words.find('\n', at), words.size());
        out += "a:" + words.substr(at, end - at) + "\n";
        at = end + 1;
    }
    return out;
}

CFPropertyListRef classInfo(AudioUnit unit) {
    CFPropertyListRef info = nullptr;
    UInt32 size = sizeof info;
    EXPECT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &info, &size), noErr);
    return info;
}

// Gives a unit the state another's host last reported.
void giveStateOf(AudioUnit from, AudioUnit to) {
    CFPropertyListRef state = classInfo(from);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(AudioUnitSetProperty(to, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &state, sizeof state),
              noErr);
    CFRelease(state);
}

// The unit's first parameter (the fault effect's gain), 0 when it lists none.
AudioUnitParameterID firstParameter(AudioUnit unit) {
    AudioUnitParameterID id = 0;
    UInt32 size = sizeof id;
    EXPECT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, &id, &size), noErr);
    return id;
}

class EffectHost : public ::testing::Test {
protected:
    void SetUp() override {
        CoreAudioSimulation::reset();
        AudioToolboxSimulation::reset();
        std::string pattern = (fs::temp_directory_path() / "tessaro-effect-host-XXXXXX").string();
        scratch = mkdtemp(pattern.data());
        faultFile = scratch / "fault";
        setenv("TESSARO_TEST_LV2_FAULT_FILE", faultFile.c_str(), 1);
        setenv("LV2_PATH", PathFromProgram(TEST_LV2_FAULTS_FOLDER).c_str(), 1);
        AudioEffectGuard::setFolder((scratch / "marks").string());
        AudioEffectGuard::setHangHandler([this](const AudioEffectGuard::BypassedEffect& e) {
            std::lock_guard<std::mutex> lock(mToldMutex);
            mTold.push_back(e.key);
        });
        AudioEffectHosts::setEnabled(true);
        // Offline renders on a busy machine: a hand-off may wait long; hangs are found sooner.
        AudioToolboxSimulation::setEffectHostTiming(std::chrono::milliseconds(500), std::chrono::milliseconds(300),
                                                    std::chrono::milliseconds(1000));
    }
    void TearDown() override {
        AudioEffectHosts::setEnabled(false);
        AudioToolboxSimulation::resetEffectHostTiming();
        AudioEffectGuard::setHangHandler({});
        AudioEffectGuard::setFolder("");
        setenv("LV2_PATH", "", 1);
        unsetenv("TESSARO_TEST_LV2_FAULT_FILE");
        fs::remove_all(scratch);
        AudioToolboxSimulation::reset();
    }
    void fault(const std::string& word) { std::ofstream(faultFile) << word << "\n"; }
    // The children the effect started with "detach-run" (their pids, as it wrote them), and those
    // of them still running.
    std::vector<pid_t> detached() const {
        std::vector<pid_t> pids;
        std::ifstream in(faultFile.string() + ".detached");
        for (pid_t pid; in >> pid;) pids.push_back(pid);
        return pids;
    }
    std::vector<pid_t> detachedLeft() const {
        std::vector<pid_t> left;
        for (pid_t pid : detached())
            if (runningAs(pid, "fault-detached")) left.push_back(pid);
        return left;
    }
    std::vector<std::string> told() {
        std::lock_guard<std::mutex> lock(mToldMutex);
        return mTold;
    }

    fs::path scratch, faultFile;
    std::mutex mToldMutex;
    std::vector<std::string> mTold;
};

// Heard through the host at its gain; a gain set is heard; its state, carried to a second
// instance, sounds the same there; the cycle allocates nothing; the program maps no plug-in.
TEST_F(EffectHost, AnEffectIsHeardThroughItsHostAtItsParametersAndItsStateTravels) {
    AudioComponent component = named(kFaultName);
    ASSERT_NE(component, nullptr);
    const size_t mappedBefore = mappings("FaultOnDemand");
    Unit unit(component);
    ASSERT_EQ(unit.made, noErr);
    ASSERT_TRUE(unit.waitReady());
    const pid_t host = AudioToolboxSimulation::effectHostProcess(unit.unit);
    EXPECT_GT(host, 0);
    EXPECT_NE(host, getpid());
    EXPECT_EQ(mappings("FaultOnDemand"), mappedBefore) << "the program mapped the plug-in's library";
    for (int i = 0; i < 4; ++i) unit.render();
    EXPECT_NEAR(unit.render(), kLevel * kFaultGain, 0.01);

    // The parameter the host reported: its description, a set heard in the next cycles.
    UInt32 size = 0;
    ASSERT_EQ(AudioUnitGetPropertyInfo(unit.unit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, &size,
                                       nullptr),
              noErr);
    ASSERT_EQ(size, sizeof(AudioUnitParameterID));
    AudioUnitParameterID gain = 0;
    ASSERT_EQ(AudioUnitGetProperty(unit.unit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, &gain, &size),
              noErr);
    AudioUnitParameterInfo info{};
    size = sizeof info;
    ASSERT_EQ(AudioUnitGetProperty(unit.unit, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, gain, &info, &size),
              noErr);
    EXPECT_STREQ(info.name, "Gain");
    EXPECT_EQ(info.unit, kAudioUnitParameterUnit_Decibels);
    ASSERT_EQ(AudioUnitSetParameter(unit.unit, gain, kAudioUnitScope_Global, 0, 0.0f, 0), noErr);
    EXPECT_EQ(AudioUnitSetParameter(unit.unit, gain, kAudioUnitScope_Global, 0, 1e9f, 0), kAudioUnitErr_InvalidParameter);
    EXPECT_NEAR(unit.render(), kLevel, 0.01);
    AudioUnitParameterValue value = -1;
    EXPECT_EQ(AudioUnitGetParameter(unit.unit, gain, kAudioUnitScope_Global, 0, &value), noErr);
    EXPECT_EQ(value, 0.0f);

    // Rendering hands the cycle over and back without allocating or waiting past the deadline.
    long allocations = 0, most = 0;
    for (int i = 0; i < 50; ++i) {
        unit.render(nullptr, &allocations);
        most = std::max(most, allocations);
    }
    EXPECT_EQ(most, 0);
    EXPECT_EQ(AudioToolboxSimulation::effectHostMissedCycles(unit.unit), 0u);
    Float64 latency = -1;
    size = sizeof latency;
    EXPECT_EQ(AudioUnitGetProperty(unit.unit, kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0, &latency, &size),
              noErr);
    EXPECT_EQ(latency, 0.0);

    // The state, once the host reported it after the change, makes a second instance sound alike.
    ASSERT_EQ(AudioUnitSetParameter(unit.unit, gain, kAudioUnitScope_Global, 0, -12.0f, 0), noErr);
    ASSERT_EQ(AudioEffectHosts::collectStates(std::chrono::seconds(5)), 1u);
    Unit copy(component);
    ASSERT_EQ(copy.made, noErr);
    giveStateOf(unit.unit, copy.unit);
    ASSERT_TRUE(copy.waitReady());
    EXPECT_TRUE(eventually([&] {
        AudioUnitParameterValue v = 0;
        return AudioUnitGetParameter(copy.unit, gain, kAudioUnitScope_Global, 0, &v) == noErr && v == -12.0f;
    }));
    for (int i = 0; i < 4; ++i) copy.render();
    EXPECT_NEAR(copy.render(), kLevel * 0.251189f, 0.01);
    EXPECT_NE(AudioToolboxSimulation::effectHostProcess(copy.unit), host);

    // A unit made on a thread that ends keeps its host (the parent-death signal follows the
    // thread that started the process).
    std::unique_ptr<Unit> fromAThread;
    std::thread([&] { fromAThread = std::make_unique<Unit>(component); }).join();
    ASSERT_TRUE(fromAThread->waitReady());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(processAlive(AudioToolboxSimulation::effectHostProcess(fromAThread->unit)));
    EXPECT_NEAR(fromAThread->render(), kLevel * kFaultGain, 0.01);
    fromAThread.reset();

    // A plug-in that shrinks its host's shared mapping cannot: it is sealed, and nothing changes.
    fault("truncate-run");
    for (int i = 0; i < 20; ++i) EXPECT_NEAR(unit.render(), kLevel * 0.251189f, 0.01);  // still at -12 dB
    EXPECT_TRUE(fs::exists(faultFile.string() + ".entered-truncate-run"));
    fault("");
    EXPECT_TRUE(processAlive(host));

    // A unit disposed of ends its host.
    AudioComponentInstanceDispose(unit.unit);
    unit.unit = nullptr;
    EXPECT_TRUE(eventually([&] { return !processAlive(host); }));
    EXPECT_TRUE(AudioEffectGuard::bypassedEffects().empty()) << "an ended host is no fault";
}

// The units as a chain: each one after the first pulls the one before it.
void connectInSeries(const std::vector<Unit*>& units) {
    std::vector<AudioUnit> chain;
    for (size_t i = 0; i < units.size(); ++i) {
        if (i > 0) {
            AudioUnitConnection connection{units[i - 1]->unit, 0, 0};
            EXPECT_EQ(AudioUnitSetProperty(units[i]->unit, kAudioUnitProperty_MakeConnection, kAudioUnitScope_Input, 0,
                                           &connection, sizeof connection),
                      noErr);
        }
        chain.push_back(units[i]->unit);
    }
    AudioEffectHosts::groupChain(chain);
}

void setBypass(AudioUnit unit, bool on) {
    const UInt32 value = on ? 1 : 0;
    EXPECT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, &value, sizeof value),
              noErr);
}

// A chain's effects render in one host, in series, handed over once a cycle by its last; an
// effect bypassed there is skipped by the host, and a fault of one costs only it: the others are
// made again in a new host with their state, playing within a second.
TEST_F(EffectHost, AChainRendersInOneHostAndAFaultCostsOnlyTheEffectAtFault) {
    AudioComponent a = named(kFaultName), b = named(std::string(kFaultName) + " B");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    Unit first(a), second(b), third(a);
    connectInSeries({&first, &second, &third});
    ASSERT_TRUE(third.waitReady());
    ASSERT_TRUE(first.waitReady());
    const pid_t host = AudioToolboxSimulation::effectHostProcess(third.unit);
    EXPECT_GT(host, 0);
    EXPECT_EQ(AudioToolboxSimulation::effectHostProcess(first.unit), host);
    EXPECT_EQ(AudioToolboxSimulation::effectHostProcess(second.unit), host);
    // Hosts its units had before they were grouped end once the chain's own renders.
    EXPECT_TRUE(eventually([] { return AudioEffectHosts::hostCount() == 1; }));
    const float gain = kFaultGain;
    for (int i = 0; i < 4; ++i) third.render();
    EXPECT_NEAR(third.render(), kLevel * gain * gain * gain, 0.005) << "three effects in series";
    long allocations = 0;
    third.render(nullptr, &allocations);
    EXPECT_EQ(allocations, 0);

    setBypass(second.unit, true);
    for (int i = 0; i < 2; ++i) third.render();
    EXPECT_NEAR(third.render(), kLevel * gain * gain, 0.005) << "the bypassed one skipped in its host";
    EXPECT_EQ(AudioToolboxSimulation::effectHostProcess(third.unit), host);
    setBypass(second.unit, false);

    fault("b:crash-run");
    third.render();
    EXPECT_TRUE(eventually([&] { return !AudioEffectGuard::bypassedEffects().empty(); }, std::chrono::seconds(2)));
    ASSERT_EQ(AudioEffectGuard::bypassedEffects().size(), 1u);
    EXPECT_EQ(AudioEffectGuard::bypassedEffects()[0].key, keyOf(b)) << "only the effect that crashed";
    fault("");
    const auto crashed = Clock::now();
    ASSERT_TRUE(eventually([&] { return third.waitReady(std::chrono::seconds(0)) && first.waitReady(std::chrono::seconds(0)); },
                           std::chrono::seconds(3)));
    EXPECT_LT(Clock::now() - crashed, std::chrono::seconds(1)) << "the others play again within a second";
    EXPECT_NE(AudioToolboxSimulation::effectHostProcess(third.unit), host);
    EXPECT_EQ(AudioToolboxSimulation::effectHostProcess(first.unit), AudioToolboxSimulation::effectHostProcess(third.unit));
    for (int i = 0; i < 4; ++i) third.render();
    EXPECT_NEAR(third.render(), kLevel * gain * gain, 0.005) << "the two others, the one at fault bypassed";
    AudioEffectGuard::enableAgain({keyOf(b)});
}

OSStatus feedHalf(void*, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32 frames, AudioBufferList* io) {
    for (UInt32 b = 0; b < io->mNumberBuffers; ++b)
        std::fill_n(static_cast<float*>(io->mBuffers[b].mData), frames, 0.5f);
    return noErr;
}

// Every hand-off of a cycle shares one budget, half the cycle: a chain whose effects take 70% of
// it misses, plays its input faded (no step) and is counted, while the other chain, handed over
// beside it, does not drop out. Cycles spaced as a device spaces them.
TEST_F(EffectHost, ALateChainCostsTheOtherChainsNothingAndPlaysItsInputFaded) {
    AudioComponent a = named(kFaultName), b = named(std::string(kFaultName) + " B");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Chain X: two of B, then an A, over the 1 kHz tone; chain Y: one A over a constant 0.5.
    // Slow, X's two B take 70% of each cycle: late for the budget, done before the next cycle.
    // The budget as a device's cycle has it (the fixture lengthens it for offline renders).
    AudioToolboxSimulation::resetEffectHostTiming();
    Unit x1(b), x2(b), x3(a), y(a);
    connectInSeries({&x1, &x2, &x3});
    AURenderCallbackStruct half{&feedHalf, nullptr};
    ASSERT_EQ(AudioUnitSetProperty(y.unit, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, &half,
                                   sizeof half),
              noErr);
    AudioUnit mixer = nullptr;
    const AudioComponentDescription mixerDescription{kAudioUnitType_Mixer, kAudioUnitSubType_MultiChannelMixer,
                                                      kAudioUnitManufacturer_Apple, 0, 0};
    ASSERT_EQ(AudioComponentInstanceNew(AudioComponentFindNext(nullptr, &mixerDescription), &mixer), noErr);
    const AudioStreamBasicDescription format{
        kRate, kAudioFormatLinearPCM,
        kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked | kAudioFormatFlagIsNonInterleaved, 4, 1, 4, 2, 32, 0};
    ASSERT_EQ(AudioUnitSetProperty(mixer, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, &format, sizeof format),
              noErr);
    const UInt32 slice = kSlice;
    ASSERT_EQ(AudioUnitSetProperty(mixer, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0, &slice, 4),
              noErr);
    for (UInt32 bus = 0; bus < 2; ++bus) {
        ASSERT_EQ(AudioUnitSetProperty(mixer, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, bus, &format,
                                       sizeof format),
                  noErr);
        AudioUnitConnection connection{bus == 0 ? x3.unit : y.unit, 0, bus};
        ASSERT_EQ(AudioUnitSetProperty(mixer, kAudioUnitProperty_MakeConnection, kAudioUnitScope_Input, bus, &connection,
                                       sizeof connection),
                  noErr);
    }
    ASSERT_EQ(AudioUnitInitialize(mixer), noErr);
    ASSERT_TRUE(x3.waitReady());
    ASSERT_TRUE(y.waitReady());
    EXPECT_EQ(AudioToolboxSimulation::effectHostProcess(x1.unit), AudioToolboxSimulation::effectHostProcess(x3.unit));

    float left[kSlice], right[kSlice];
    alignas(AudioBufferList) unsigned char storage[offsetof(AudioBufferList, mBuffers) + 2 * sizeof(AudioBuffer)];
    auto* list = reinterpret_cast<AudioBufferList*>(storage);
    const auto period = std::chrono::nanoseconds(int64_t(double(kSlice) * 1e9 / kRate));
    auto next = Clock::now();
    double sampleTime = 0;
    float last = 0, largestStep = 0;
    int yDropped = 0, xDry = 0;
    auto cycles = [&](int n) {
        for (int k = 0; k < n; ++k) {
            std::this_thread::sleep_until(next);
            next += period;
            list->mNumberBuffers = 2;
            list->mBuffers[0] = {1, kSlice * 4, left};
            (&list->mBuffers[0])[1] = {1, kSlice * 4, right};
            AudioTimeStamp t{};
            t.mSampleTime = sampleTime;
            t.mFlags = kAudioTimeStampSampleTimeValid;
            sampleTime += kSlice;
            AudioUnitRenderActionFlags flags = 0;
            ASSERT_EQ(AudioUnitRender(mixer, &flags, &t, 0, kSlice, list), noErr);
            // Y's part is the cycle's mean (the tone's is within 0.01): 0.25 through its effect.
            double sum = 0;
            for (UInt32 f = 0; f < kSlice; ++f) {
                sum += left[f];
                largestStep = std::max(largestStep, std::fabs(left[f] - last));
                last = left[f];
            }
            const double mean = sum / kSlice;
            if (std::fabs(mean - 0.5 * kFaultGain) > 0.02) ++yDropped;
            // X's part is the tone: through its three effects at a quarter of the input's level,
            // played through (a missed cycle) at the input's.
            double power = 0;
            for (UInt32 f = 0; f < kSlice; ++f) power += (left[f] - mean) * (left[f] - mean);
            if (std::sqrt(power / kSlice) > 0.5 * kLevel * 0.5 * (1 + kFaultGain * kFaultGain * kFaultGain)) ++xDry;
        }
    };
    cycles(10);  // both chains' first switch from their input to their sound
    largestStep = 0;
    yDropped = xDry = 0;
    const uint64_t lateBefore = AudioToolboxSimulation::effectHostMissedCycles(x3.unit);
    cycles(20);
    // A busy machine may wake its host late now and then: such a cycle is a counted one.
    const uint64_t lateWhileFast = AudioToolboxSimulation::effectHostMissedCycles(x3.unit) - lateBefore;
    EXPECT_LE(xDry, 5) << "the chain's sound, before it is slow";
    EXPECT_NEAR(double(xDry), double(lateWhileFast), 1.0) << "a cycle it played through before it is slow is counted";
    xDry = 0;
    fault("b:slow-run");
    cycles(30);
    const uint64_t late = AudioToolboxSimulation::effectHostMissedCycles(x3.unit) - lateBefore - lateWhileFast;
    const int dry = xDry;
    fault("");
    cycles(30);
    // Late (a data thread held up between its hand-over and its wait, as a sanitized build on a
    // busy machine is, gives it time in some cycles or most), and every cycle it played its input
    // is one counted.
    EXPECT_GE(late, 1u) << "the slow chain is late, and counted";
    EXPECT_NEAR(double(dry), double(late), 1.0) << "the slow chain's cycles played through are the ones counted";
    // Waited for after the late chain's whole budget, it would drop out in every one of the 30
    // slow cycles; handed over beside it, it drops out at most where a busy machine was slow to
    // wake its host.
    EXPECT_LE(yDropped, 5) << "the other chain kept playing while the slow one was late";
    // The tone's own steepest step is 0.065 a frame; a switch without a fade would be 0.44.
    EXPECT_LT(largestStep, 0.12f) << "the late chain's switches to and from its input are faded";
    EXPECT_LE(AudioToolboxSimulation::effectHostMissedCycles(y.unit), 5u);
    AudioComponentInstanceDispose(mixer);
}

// A cycle that began late, followed by one that begins on time, less than most of a period
// later: each is known by its device time and has a budget of its own. Taken for the late one's,
// the budget would already be spent, and the chain would miss every cycle that comes on time.
TEST_F(EffectHost, ACycleOnTimeAfterALateOneHasABudgetOfItsOwn) {
    AudioComponent component = named(kFaultName);
    ASSERT_NE(component, nullptr);
    AudioToolboxSimulation::resetEffectHostTiming();  // the budget as a device's cycle has it
    Unit unit(component);
    ASSERT_TRUE(unit.waitReady());
    const auto period = std::chrono::nanoseconds(int64_t(double(kSlice) * 1e9 / kRate));
    auto cycle = [&](Clock::time_point at, uint64_t deviceTime) {
        std::this_thread::sleep_until(at);
        AudioToolboxInternal::noteEffectCycleStart(period.count(), deviceTime);
        unit.render();
    };
    const auto begin = Clock::now();
    for (int k = 0; k < 4; ++k) cycle(begin + k * period, uint64_t(k + 1));
    const uint64_t before = AudioToolboxSimulation::effectHostMissedCycles(unit.unit);
    // Every other cycle 40 % of a period late, the next one on time: 0.6 periods after it.
    constexpr int kPairs = 20;
    for (int k = 4; k < 4 + 2 * kPairs; k += 2) {
        cycle(begin + k * period + period * 2 / 5, uint64_t(k + 1));
        cycle(begin + (k + 1) * period, uint64_t(k + 2));
    }
    // A busy machine may wake the host late now and then.
    EXPECT_LE(AudioToolboxSimulation::effectHostMissedCycles(unit.unit) - before, 4u)
        << "cycles on time after a late one missed their budget";
}

// Each fault of the effect, in whichever call: the input plays on and no render waits past
// its bound, the effect alone is marked with the call's reason, logged and the user told once,
// its host is gone and a later instance is refused; another chain's effect plays on at its level
// throughout, and the program's memory stays bounded (also where the host floods its socket).
TEST_F(EffectHost, AFaultInAnyCallBypassesTheEffectAndEndsItsHost) {
    struct Case {
        const char* word;  // a line each
        AudioEffectGuard::Reason reason;
        bool restore;  // the fault is in restoring a state
        bool detaches = false;  // the effect started a child in a session of its own first
        bool set = false;       // the fault comes with a parameter set after the first cycles
        std::chrono::milliseconds renderLimit{300};  // the fixture's, unless the row needs longer
        bool counted = false;   // the cycles before it is marked play the input as missed ones
    };
    using R = AudioEffectGuard::Reason;
    const Case cases[] = {
        {"crash-run", R::Rendering, false},        {"overflow-run", R::Rendering, false},
        {"block-run", R::Hang, false},             {"spin-run", R::Hang, false},
        {"block-first-run", R::Hang, false},       {"block-instantiate", R::Hang, false},
        {"block-activate", R::Hang, false},        {"block-restore", R::Hang, true},
        {"crash-restore", R::Loading, true},
        // Output no device may play: the chain's input plays instead, counted as missed (twice at
        // least: one such cycle is no fault yet), and the effect is at fault.
        {"nan-run", R::Rendering, false, false, false, std::chrono::milliseconds(300), true},
        {"inf-run", R::Rendering, false, false, false, std::chrono::milliseconds(300), true},
        {"loud-run", R::Rendering, false, false, false, std::chrono::milliseconds(300), true},
        // What the effect started ends with its host, also a child that left the session, and
        // also when the host moved into a process group of its own before it hung.
        {"detach-run\ncrash-run", R::Rendering, false, true},
        {"detach-run\nregroup-spin-run", R::Hang, false, true},
        // What it writes into its socket: a flood of answers nobody asked for, one message past
        // the size limit (not held whole by the program); both break the protocol inside a call.
        {"flood-answers-run", R::Rendering, false},
        {"oversize-run", R::Rendering, false, false, false, std::chrono::seconds(5)},  // read before any limit
        // A parameter's new value blocks the plug-in as it takes it: a hang found by its limit.
        {"block-set-run", R::Hang, false, false, true},
    };
    AudioComponent component = named(kFaultName), other = named(std::string(kFaultName) + " B");
    ASSERT_NE(component, nullptr);
    ASSERT_NE(other, nullptr);
    const std::string key = keyOf(component);
    CFPropertyListRef saved = nullptr;
    {
        // A state that differs from a new instance's (its own given back is no restore).
        Unit healthy(component);
        ASSERT_TRUE(healthy.waitReady());
        ASSERT_EQ(AudioUnitSetParameter(healthy.unit, 2, kAudioUnitScope_Global, 0, -12.0f, 0), noErr);  // the gain port
        ASSERT_EQ(AudioEffectHosts::collectStates(std::chrono::seconds(5)), 1u);
        saved = classInfo(healthy.unit);
    }
    // Another chain beside it, in a host of its own.
    Unit sibling(other);
    ASSERT_TRUE(sibling.waitReady());
    for (int i = 0; i < 4; ++i) sibling.render();
    EXPECT_TRUE(eventually([] { return AudioEffectHosts::hostCount() == 1; }));
    RegistryLogLines log;
    const long residentBefore = residentKiB();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        const long rowResident = residentKiB();
        resetPeakResident();
        AudioToolboxSimulation::setEffectHostTiming(std::chrono::milliseconds(500), c.renderLimit,
                                                    std::chrono::milliseconds(1000));
        if (!c.restore) fault(forAOnly(c.word));
        Unit unit(component);
        ASSERT_EQ(unit.made, noErr);
        if (c.restore) {
            ASSERT_TRUE(unit.waitReady());
            fault(forAOnly(c.word));
            EXPECT_EQ(AudioUnitSetProperty(unit.unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &saved,
                                           sizeof saved),
                      noErr);
        }
        const pid_t host = AudioToolboxSimulation::effectHostProcess(unit.unit);
        pid_t inside = hostInside(host);
        Clock::duration longest{};
        uint64_t missed = 0;  // as the unit counted them while its host rendered it
        auto marked = [&] {
            for (const auto& e : AudioEffectGuard::bypassedEffects())
                if (e.key == key) return true;
            return false;
        };
        const uint64_t siblingMissedBefore = AudioToolboxSimulation::effectHostMissedCycles(sibling.unit);
        int siblingOff = 0, cycles = 0;
        const auto until = Clock::now() + std::chrono::seconds(20);
        while (!marked() && Clock::now() < until) {
            Clock::duration took{};
            const float peak = unit.render(&took);
            longest = std::max(longest, took);
            missed = std::max(missed, AudioToolboxSimulation::effectHostMissedCycles(unit.unit));
            // Played through, or through the effect (at the value set, where the row sets one):
            // never silence, never stalled.
            EXPECT_TRUE(std::fabs(peak - kLevel) < 0.01 || std::fabs(peak - kLevel * kFaultGain) < 0.01 ||
                        (c.set && std::fabs(peak - kLevel * kSetGain) < 0.01))
                << peak;
            // The set after five cycles its host rendered (the plug-in has run at its first value).
            if (c.set && std::fabs(peak - kLevel * kFaultGain) < 0.01 && ++cycles == 5) {
                ASSERT_EQ(AudioUnitSetParameter(unit.unit, 2, kAudioUnitScope_Global, 0, kSetDecibels, 0), noErr);
            }
            siblingOff += std::fabs(sibling.render(&took) - kLevel * kFaultGain) > 0.01;
            longest = std::max(longest, took);
            if (inside == 0) inside = hostInside(host);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(marked());
        ASSERT_EQ(AudioEffectGuard::bypassedEffects().size(), 1u) << "only the effect at fault is marked";
        EXPECT_EQ(AudioEffectGuard::bypassedEffects()[0].key, key);
        EXPECT_EQ(AudioEffectGuard::bypassedEffects()[0].reason, c.reason)
            << AudioEffectGuard::reasonText(AudioEffectGuard::bypassedEffects()[0].reason);
        EXPECT_EQ(faultLines(log, kFaultName), 1) << "logged once";
        // The other chain dropped out only in cycles its own host was late for (counted).
        EXPECT_LE(uint64_t(siblingOff),
                  AudioToolboxSimulation::effectHostMissedCycles(sibling.unit) - siblingMissedBefore);
        // Reading a message is bounded by the size limit, whatever the host sends after it; the
        // buffer that takes it may be twice its size while it grows.
        EXPECT_LT(residentKiB("VmHWM:") - rowResident, kResidentFactor * (2 * kMessageMostKiB + 32 * 1024));
        EXPECT_LT(longest, std::chrono::milliseconds(900)) << "a render waited past the hand-off's deadline";
        if (c.counted) {
            EXPECT_GE(missed, 2u) << "its input played uncounted";
        }
        EXPECT_NEAR(unit.render(), kLevel, 0.01) << "the bypassed effect plays its input through";
        EXPECT_TRUE(eventually([&] { return !processAlive(host); }));
        EXPECT_TRUE(inside == 0 || !runningAs(inside, kHostName)) << "the host outlived its warden";
        if (c.detaches) {
            EXPECT_FALSE(detached().empty()) << "the effect started no child";
        }
        EXPECT_TRUE(eventually([&] { return detachedLeft().empty(); })) << "a child of the effect outlived its host";
        EXPECT_TRUE(eventually([&] {
            const auto t = told();
            return std::count(t.begin(), t.end(), key) > 0;
        }));
        const auto toldNow = told();
        EXPECT_EQ(std::count(toldNow.begin(), toldNow.end(), key), 1) << "told once";
        AudioUnit refused = nullptr;
        EXPECT_NE(AudioComponentInstanceNew(component, &refused), noErr);
        EXPECT_EQ(refused, nullptr);
        fault("");
        AudioEffectGuard::enableAgain({key});
        {
            std::lock_guard<std::mutex> lock(mToldMutex);
            mTold.clear();
        }
        {
            std::lock_guard<std::mutex> lock(log.mutex);
            log.lines.clear();
        }
    }
    CFRelease(saved);
    EXPECT_NEAR(sibling.render(), kLevel * kFaultGain, 0.01);
    EXPECT_TRUE(AudioEffectGuard::bypassedEffects().empty());
    EXPECT_TRUE(eventually([] { return AudioEffectHosts::hostCount() == 1; })) << "the sibling's alone is left";
    // What the hosts' faults cost the program is given back once they are gone.
    long residentAfter = 0;
    EXPECT_TRUE(eventually([&] { return (residentAfter = residentKiB()) - residentBefore < 32 * 1024; }))
        << residentBefore << " KiB before, " << residentAfter << " KiB after";
}

// A host that floods its socket or reaches for a sibling host costs the sibling nothing. Chains X
// (the fault effect) and Y (B, at -12 dB) run in hosts of their own. A sibling that hangs while X
// floods is found by its limit, not later: the program reads a bounded part of one host's flood
// before it watches the others, also of messages it takes (state notices). X cannot open Y's
// shared mapping (hosts are closed to each other's /proc files); Y killed while idle is made again
// with its state, not marked. Each effect marked is logged once; the program's memory stays bounded.
TEST_F(EffectHost, AHostileHostCostsItsSiblingNothing) {
    using R = AudioEffectGuard::Reason;
    struct Case {
        const char* words;  // "a:" X's, "b:" Y's
        std::optional<R> x, y;  // what each effect is marked for; none: not marked, it plays on
        bool reach = false;    // X is given Y's host processes (its warden and the host inside)
        bool yMadeAgain = false;
    };
    const Case cases[] = {
        {"a:flood-unknown-run\nb:block-run", R::Rendering, R::Hang},
        {"a:flood-notices-run\nb:block-run", R::Hang, R::Hang},
        {"a:scribble-run", std::nullopt, std::nullopt, true},
        {"a:kill-run", std::nullopt, std::nullopt, true, true},
    };
    AudioComponent a = named(kFaultName), b = named(std::string(kFaultName) + " B");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    const std::string keyA = keyOf(a), keyB = keyOf(b);
    constexpr float kYGain = 0.251189f;  // -12 dB
    const auto renderLimit = std::chrono::milliseconds(300);  // the fixture's
    RegistryLogLines log;
    const long residentBefore = residentKiB();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        Unit x(a), y(b);
        ASSERT_TRUE(x.waitReady());
        ASSERT_TRUE(y.waitReady());
        ASSERT_EQ(AudioUnitSetParameter(y.unit, 2, kAudioUnitScope_Global, 0, -12.0f, 0), noErr);  // the gain port
        // The value reaches the host's main thread first, which a busy machine may leave waiting.
        ASSERT_TRUE(eventually([&] { return std::fabs(y.render() - kLevel * kYGain) < 0.01f; })) << "Y at -12 dB";
        ASSERT_EQ(AudioEffectHosts::collectStates(std::chrono::seconds(5)), 2u);
        const pid_t yHost = AudioToolboxSimulation::effectHostProcess(y.unit), yInside = hostInside(yHost);
        ASSERT_GT(yInside, 0);
        if (c.reach) std::ofstream(faultFile.string() + ".target") << yHost << "\n" << yInside << "\n";
        auto markOf = [](const std::string& key) -> std::optional<R> {
            for (const auto& e : AudioEffectGuard::bypassedEffects())
                if (e.key == key) return e.reason;
            return std::nullopt;
        };
        // When Y began to hang and when it was marked, looked at apart from the renders.
        std::atomic<bool> watching{true};
        std::atomic<int64_t> yEntered{0}, yMarked{0};
        std::thread watcher([&] {
            const fs::path entered = faultFile.string() + ".entered-block-run";
            while (watching) {
                const int64_t now = Clock::now().time_since_epoch().count();
                if (yEntered == 0 && fs::exists(entered)) yEntered = now;
                if (yMarked == 0 && markOf(keyB)) yMarked = now;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        auto done = [&] {
            if (c.yMadeAgain) {
                const pid_t now = AudioToolboxSimulation::effectHostProcess(y.unit);
                return now > 0 && now != yHost && y.waitReady(std::chrono::seconds(0));
            }
            if (c.reach) {
                std::ifstream in(faultFile.string() + ".scribbled");
                // A line a process, from each of its instances (one a channel).
                return std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n') >= 2;
            }
            return markOf(keyA).has_value() == c.x.has_value() && markOf(keyB).has_value() == c.y.has_value();
        };
        fault(c.words);
        Clock::duration longest{};
        int xOff = 0, yOff = 0;
        const auto until = Clock::now() + std::chrono::seconds(20);
        while (!done() && Clock::now() < until) {
            Clock::duration took{};
            xOff += std::fabs(x.render(&took) - kLevel * kFaultGain) > 0.01;
            longest = std::max(longest, took);
            yOff += std::fabs(y.render(&took) - kLevel * kYGain) > 0.01;
            longest = std::max(longest, took);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        watching = false;
        watcher.join();
        ASSERT_TRUE(done()) << [&] {
            std::ifstream in(faultFile.string() + ".scribbled");
            return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        }();
        fault("");
        EXPECT_LT(longest, std::chrono::milliseconds(900)) << "a render waited past the hand-off's deadline";
        EXPECT_EQ(markOf(keyA), c.x);
        EXPECT_EQ(markOf(keyB), c.y);
        EXPECT_EQ(AudioEffectGuard::bypassedEffects().size(), size_t(c.x.has_value()) + size_t(c.y.has_value()));
        EXPECT_EQ(faultLines(log, kFaultName), c.x ? 1 : 0) << "logged once";
        EXPECT_EQ(faultLines(log, std::string(kFaultName) + " B"), c.y ? 1 : 0) << "logged once";
        if (c.y) {
            ASSERT_GT(yEntered.load(), 0);
            ASSERT_GT(yMarked.load(), 0);
            // Its limit, the supervisor's tick and a busy machine's delays; a flood that kept the
            // supervisor reading would hold it back for as long as it lasts.
            EXPECT_LT(Clock::duration(yMarked - yEntered), renderLimit + std::chrono::milliseconds(1500))
                << "the sibling's hang was found late";
        }
        if (c.reach) {
            std::ifstream in(faultFile.string() + ".scribbled");
            for (std::string line; std::getline(in, line);)
                EXPECT_EQ(line.rfind("refused ", 0), 0u) << "a host opened its sibling's mapping: " << line;
        }
        if (!c.x) {
            EXPECT_EQ(xOff, 0) << "the hostile effect, not at fault, plays on";
            EXPECT_NEAR(x.render(), kLevel * kFaultGain, 0.01);
        }
        if (!c.y) {
            // Played on at its level, or (made again) its input until its new host is ready, then
            // at its level again: its state came with it.
            if (!c.yMadeAgain) {
                EXPECT_EQ(yOff, 0) << "the sibling dropped out";
            }
            EXPECT_EQ(AudioToolboxSimulation::effectHostProcess(y.unit) != yHost, c.yMadeAgain);
            for (int i = 0; i < 4; ++i) y.render();
            EXPECT_NEAR(y.render(), kLevel * kYGain, 0.01) << "the sibling plays at its level";
        }
        {
            std::lock_guard<std::mutex> lock(log.mutex);
            EXPECT_EQ(std::count_if(log.lines.begin(), log.lines.end(),
                                    [](const std::string& l) { return l.find("ended while idle") != std::string::npos; }),
                      c.yMadeAgain ? 1 : 0);
            log.lines.clear();
        }
        AudioEffectGuard::enableAgain({keyA, keyB});
        for (const char* left : {".target", ".scribbled", ".entered-block-run"}) fs::remove(faultFile.string() + left);
    }
    EXPECT_TRUE(eventually([] { return AudioEffectHosts::hostCount() == 0; }));
    long residentAfter = 0;
    EXPECT_TRUE(eventually([&] { return (residentAfter = residentKiB()) - residentBefore < 32 * 1024; }))
        << residentBefore << " KiB before, " << residentAfter << " KiB after";
}

// A render that crashes while the host's main thread is inside a request (its state read after a
// change) is marked as the render's fault, not the request's: the host tells which thread the
// signal came to.
TEST_F(EffectHost, ARenderCrashDuringARequestIsTheRendersFault) {
    AudioComponent component = named(kFaultName);
    ASSERT_NE(component, nullptr);
    const std::string key = keyOf(component);
    Unit unit(component);
    ASSERT_TRUE(unit.waitReady());
    const AudioUnitParameterID gain = firstParameter(unit.unit);
    fault("block-save");
    // A change: the state is asked for a moment later, and its save blocks in the host.
    ASSERT_EQ(AudioUnitSetParameter(unit.unit, gain, kAudioUnitScope_Global, 0, -3.0f, 0), noErr);
    const fs::path saving = faultFile.string() + ".entered-block-save";
    ASSERT_TRUE(eventually([&] {
        unit.render();
        return fs::exists(saving);
    }));
    fault("block-save\ncrash-run");
    auto marked = [&] {
        for (const auto& e : AudioEffectGuard::bypassedEffects())
            if (e.key == key) return true;
        return false;
    };
    ASSERT_TRUE(eventually([&] {
        unit.render();
        return marked();
    }));
    for (const auto& e : AudioEffectGuard::bypassedEffects())
        if (e.key == key) EXPECT_EQ(e.reason, AudioEffectGuard::Reason::Rendering) << AudioEffectGuard::reasonText(e.reason);
    fault("");
    AudioEffectGuard::enableAgain({key});
}

void parameterListChanged(void* refCon, void*, const AudioUnitEvent* event, UInt64, AudioUnitParameterValue) {
    if (event->mEventType == kAudioUnitEvent_PropertyChange &&
        event->mArgument.mProperty.mPropertyID == kAudioUnitProperty_ParameterList)
        ++*static_cast<int*>(refCon);
}

// An effect reads as starting until its host is ready, and the change handler hears when it is;
// the unit's event listeners hear its parameter list then, on their run loop. A format the host
// cannot prepare the effect for leaves it skipped (as the graph skips a unit that fails to
// initialise), not starting, its input played through; a format it takes again makes it ready.
TEST_F(EffectHost, AStartingEffectIsToldWhenReadyOrWhenItsHostCannotPrepareIt) {
    AudioComponent component = named(kFaultName);
    ASSERT_NE(component, nullptr);
    AudioComponentDescription description{};
    ASSERT_EQ(AudioComponentGetDescription(component, &description), noErr);
    std::atomic<int> changes{0};
    AudioEffectHosts::setChangeHandler([&changes] { ++changes; });
    int listNotices = 0;
    AUEventListenerRef listener = nullptr;
    ASSERT_EQ(AUEventListenerCreate(&parameterListChanged, &listNotices, CFRunLoopGetCurrent(), kCFRunLoopDefaultMode,
                                    0.0f, 0.0f, &listener),
              noErr);

    Unit unit(component);
    ASSERT_EQ(unit.made, noErr);
    AudioUnitEvent listChange{};
    listChange.mEventType = kAudioUnitEvent_PropertyChange;
    listChange.mArgument.mProperty = {unit.unit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0};
    ASSERT_EQ(AUEventListenerAddEventType(listener, nullptr, &listChange), noErr);
    listChange.mArgument.mProperty.mPropertyID = kAudioUnitProperty_Latency;
    EXPECT_EQ(AUEventListenerAddEventType(listener, nullptr, &listChange), kAudio_ParamError) << "other properties";
    EXPECT_TRUE(AudioEffectHosts::isStarting(description)) << "its host cannot have made it yet";
    ASSERT_TRUE(unit.waitReady());
    EXPECT_FALSE(AudioEffectHosts::isStarting(description));
    EXPECT_TRUE(eventually([&] { return changes.load() > 0; }));
    const auto until = Clock::now() + std::chrono::seconds(10);
    while (listNotices == 0 && Clock::now() < until) CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.01, false);
    EXPECT_EQ(listNotices, 1) << "the parameter list, heard on the listener's run loop";

    // Another rate: the plug-in refuses to be made for it.
    auto initialiseAt = [&](Float64 rate) {
        EXPECT_EQ(AudioUnitUninitialize(unit.unit), noErr);
        const AudioStreamBasicDescription format{
            rate, kAudioFormatLinearPCM,
            kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked | kAudioFormatFlagIsNonInterleaved, 4, 1, 4, 2, 32, 0};
        for (AudioUnitScope scope : {kAudioUnitScope_Input, kAudioUnitScope_Output})
            EXPECT_EQ(AudioUnitSetProperty(unit.unit, kAudioUnitProperty_StreamFormat, scope, 0, &format, sizeof format),
                      noErr);
        EXPECT_EQ(AudioUnitInitialize(unit.unit), noErr) << "the host answers later";
    };
    fault("refuse-instantiate");
    const int before = changes.load();
    initialiseAt(44100);
    ASSERT_TRUE(eventually([&] { return AUGraphEffectIsSkipped(&description) != 0; }));
    EXPECT_GT(changes.load(), before);
    EXPECT_FALSE(AudioEffectHosts::isStarting(description));
    EXPECT_FALSE(AudioToolboxSimulation::effectHostReady(unit.unit));
    EXPECT_NEAR(unit.render(), kLevel, 0.01) << "played through";
    EXPECT_TRUE(AudioEffectGuard::bypassedEffects().empty()) << "a refusal is no fault";

    fault("");
    initialiseAt(kRate);
    ASSERT_TRUE(unit.waitReady());
    EXPECT_FALSE(AUGraphEffectIsSkipped(&description));
    for (int i = 0; i < 4; ++i) unit.render();
    EXPECT_NEAR(unit.render(), kLevel * kFaultGain, 0.01);
    AUListenerDispose(listener);
    AudioEffectHosts::setChangeHandler({});
}

// Texts a host reports come from plug-in code: the program cleans them as it cleans scanned
// names (no line breaks, tabs, escapes or direction changes; UTF-8 only).
TEST_F(EffectHost, TextsFromTheHostAreCleaned) {
    utsname machine{};
    ASSERT_EQ(uname(&machine), 0);
    const fs::path folder = scratch / "components", contents = folder / "Dirty.component" / "Contents";
    fs::create_directories(contents / (std::string(machine.machine) + "-linux"));
    fs::copy_file(PathFromProgram(DIRTY_NAMES_MODULE), contents / (std::string(machine.machine) + "-linux") / "DirtyNames.so");
    std::ofstream(contents / "Info.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>CFBundleExecutable</key><string>DirtyNames</string><key>AudioComponents</key><array><dict>"
           "<key>type</key><string>aufx</string><key>subtype</key><string>Drty</string>"
           "<key>manufacturer</key><string>Test</string><key>name</key><string>Test: Dirty Names</string>"
           "<key>factoryFunction</key><string>DirtyNamesFactory</string><key>version</key><integer>1</integer>"
           "</dict></array></dict></plist>";
    AudioToolboxSimulation::addComponentFolder(folder.string());
    AudioComponent component = named("Test: Dirty Names");
    ASSERT_NE(component, nullptr);
    Unit unit(component);
    ASSERT_EQ(unit.made, noErr);
    ASSERT_TRUE(unit.waitReady());
    ASSERT_GT(AudioToolboxSimulation::effectHostProcess(unit.unit), 0) << "made in its host";
    auto clean = [](const std::string& text) {
        for (const char* bad : {"\n", "\t", "\x1b", "\x07", "\xe2\x80\xae", "\xff"})
            if (text.find(bad) != std::string::npos) return false;
        return !text.empty();
    };
    AudioUnitParameterInfo info{};
    UInt32 size = sizeof info;
    ASSERT_EQ(AudioUnitGetProperty(unit.unit, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, 0, &info, &size),
              noErr);
    const std::string name(info.name, strnlen(info.name, sizeof info.name));
    EXPECT_TRUE(clean(name)) << name;
    EXPECT_EQ(name.rfind("Level", 0), 0u) << name;
    CFArrayRef strings = nullptr;
    size = sizeof strings;
    ASSERT_EQ(AudioUnitGetProperty(unit.unit, kAudioUnitProperty_ParameterValueStrings, kAudioUnitScope_Global, 0,
                                   &strings, &size),
              noErr);
    ASSERT_NE(strings, nullptr);
    ASSERT_EQ(CFArrayGetCount(strings), 3);
    for (CFIndex i = 0; i < CFArrayGetCount(strings); ++i) {
        char text[512] = {};
        CFStringGetCString(static_cast<CFStringRef>(CFArrayGetValueAtIndex(strings, i)), text, sizeof text,
                           kCFStringEncodingUTF8);
        EXPECT_TRUE(clean(text)) << text;
    }
    CFRelease(strings);
    // A value's text is asked of the host and there once it answered.
    AudioUnitParameterValue value = 1.0f;
    AudioUnitParameterStringFromValue request{0, &value, nullptr};
    ASSERT_TRUE(eventually([&] {
        size = sizeof request;
        return AudioUnitGetProperty(unit.unit, kAudioUnitProperty_ParameterStringFromValue, kAudioUnitScope_Global, 0,
                                    &request, &size) == noErr;
    }));
    ASSERT_NE(request.outString, nullptr);
    char text[512] = {};
    CFStringGetCString(request.outString, text, sizeof text, kCFStringEncodingUTF8);
    CFRelease(request.outString);
    EXPECT_TRUE(clean(text)) << text;
    EXPECT_EQ(std::string(text).rfind("2", 0), 0u) << text;
}

// A host killed from outside (SIGKILL: what the kernel's real-time limit sends) is noticed at
// once; the quit's calls answer for hosts that are gone or stuck without waiting for them.
TEST_F(EffectHost, AHostKilledIsNoticedAtOnceAndTheQuitWaitsForNoEffect) {
    AudioComponent component = named(kFaultName);
    ASSERT_NE(component, nullptr);
    const std::string key = keyOf(component);
    Unit unit(component), stuck(component);
    ASSERT_TRUE(unit.waitReady());
    ASSERT_TRUE(stuck.waitReady());
    const pid_t idleHost = AudioToolboxSimulation::effectHostProcess(unit.unit);
    const pid_t stuckHost = AudioToolboxSimulation::effectHostProcess(stuck.unit);
    // Killed while no plug-in code ran (from outside, or a logout's signal): no fault of the
    // effect; its host is made again and the effect plays on.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // its state reported
    ASSERT_EQ(kill(idleHost, SIGKILL), 0);
    ASSERT_TRUE(eventually([&] {
        const pid_t now = AudioToolboxSimulation::effectHostProcess(unit.unit);
        return now > 0 && now != idleHost && unit.waitReady(std::chrono::seconds(0));
    }, std::chrono::seconds(20)));
    EXPECT_TRUE(AudioEffectGuard::bypassedEffects().empty()) << "an idle host killed is no fault";
    for (int i = 0; i < 4; ++i) unit.render();
    EXPECT_NEAR(unit.render(), kLevel * kFaultGain, 0.01);
    const pid_t stuckInside = hostInside(stuckHost);
    ASSERT_GT(stuckInside, 0);
    EXPECT_EQ(kill(stuckHost, SIGTERM), 0);
    EXPECT_EQ(kill(stuckInside, SIGTERM), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(processAlive(stuckHost)) << "the session's terminating signals are not a host's to take";
    EXPECT_TRUE(runningAs(stuckInside, kHostName)) << "the session's terminating signals are not a host's to take";

    // Killed inside its render (what the kernel's real-time limit does to a spinning one): noticed
    // at once, before any limit of the supervisor's.
    AudioToolboxSimulation::setEffectHostTiming(std::chrono::milliseconds(500), std::chrono::milliseconds(5000),
                                                std::chrono::milliseconds(1000));
    const pid_t host = AudioToolboxSimulation::effectHostProcess(unit.unit);
    fault("spin-run");
    unit.render();
    ASSERT_TRUE(eventually([&] { return fs::exists(faultFile.string() + ".entered-spin-run"); }));
    const pid_t spinning = hostInside(host);
    ASSERT_GT(spinning, 0);
    ASSERT_EQ(kill(spinning, SIGKILL), 0);
    EXPECT_TRUE(eventually([&] { return !AudioEffectGuard::bypassedEffects().empty(); }, std::chrono::seconds(2)));
    fault("");
    ASSERT_EQ(AudioEffectGuard::bypassedEffects().size(), 1u);
    EXPECT_EQ(AudioEffectGuard::bypassedEffects()[0].key, key);
    EXPECT_EQ(AudioEffectGuard::bypassedEffects()[0].reason, AudioEffectGuard::Reason::Rendering);
    EXPECT_NEAR(unit.render(), kLevel, 0.01);
    // Every instance of a faulty effect is bypassed: the other's host is ended too.
    EXPECT_TRUE(eventually([&] { return !processAlive(stuckHost); }));
    EXPECT_NEAR(stuck.render(), kLevel, 0.01);
    AudioEffectGuard::enableAgain({key});

    // The quit: a host stuck in its state answers nothing; collecting waits at most its limit,
    // ending waits for nothing, and every host is gone a moment later.
    Unit healthy(component);
    ASSERT_TRUE(healthy.waitReady());
    fault("block-restore");
    CFPropertyListRef state = classInfo(healthy.unit);
    Unit blocked(component);
    EXPECT_EQ(AudioUnitSetProperty(blocked.unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &state,
                                   sizeof state),
              noErr);
    CFRelease(state);
    ASSERT_TRUE(eventually([&] { return fs::exists(faultFile.string() + ".entered-block-restore"); }));
    const auto start = Clock::now();
    EXPECT_EQ(AudioEffectHosts::collectStates(std::chrono::milliseconds(300)), 1u) << "the healthy one answers";
    AudioEffectHosts::endAll();
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(900));
    EXPECT_TRUE(eventually([] { return AudioEffectHosts::hostCount() == 0; }, std::chrono::seconds(2)));
    EXPECT_NEAR(healthy.render(), kLevel, 0.01) << "an ended host's effect plays through";
}

AudioUnitParameterID parameterNamed(AudioUnit unit, const std::string& name) {
    UInt32 size = 0;
    if (AudioUnitGetPropertyInfo(unit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, &size, nullptr) != noErr)
        return ~0u;
    std::vector<AudioUnitParameterID> ids(size / sizeof(AudioUnitParameterID));
    AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, ids.data(), &size);
    for (AudioUnitParameterID id : ids) {
        AudioUnitParameterInfo info{};
        UInt32 infoSize = sizeof info;
        if (AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, id, &info, &infoSize) ==
                noErr &&
            name == info.name)
            return id;
    }
    return ~0u;
}

// The program's sample recorder in its host: what the plug-in changes itself (its take's end,
// a reset falling back, the play position) comes back as the unit's values, and a value the
// program set is sent once: a reset does not throw away the takes after it.
TEST_F(EffectHost, AHostedRecordersOwnChangesComeBackAndATakeAfterAResetPlays) {
    AudioComponent recorder = nullptr;
    const AudioComponentDescription fx{kAudioUnitType_Effect, 0, 0, 0, 0};
    for (AudioComponent c = AudioComponentFindNext(nullptr, &fx); c; c = AudioComponentFindNext(c, &fx)) {
        AudioComponentDescription d{};
        AudioComponentGetDescription(c, &d);
        if (d.componentSubType == FourCC("Dado")) recorder = c;
    }
    ASSERT_NE(recorder, nullptr) << "the sample recorder is built beside the test program";
    Unit unit(recorder);
    ASSERT_EQ(unit.made, noErr);
    ASSERT_TRUE(unit.waitReady());
    ASSERT_GT(AudioToolboxSimulation::effectHostProcess(unit.unit), 0);
    const AudioUnitParameterID recording = parameterNamed(unit.unit, "Recording"),
                               playing = parameterNamed(unit.unit, "Playing"),
                               has = parameterNamed(unit.unit, "Has recording"),
                               reset = parameterNamed(unit.unit, "Reset recording"),
                               position = parameterNamed(unit.unit, "Position");
    ASSERT_NE(reset, ~0u);
    ASSERT_NE(position, ~0u);
    auto value = [&](AudioUnitParameterID id) {
        AudioUnitParameterValue v = -1;
        AudioUnitGetParameter(unit.unit, id, kAudioUnitScope_Global, 0, &v);
        return v;
    };
    auto set = [&](AudioUnitParameterID id, float v) {
        EXPECT_EQ(AudioUnitSetParameter(unit.unit, id, kAudioUnitScope_Global, 0, v, 0), noErr);
    };
    // Renders as a device would (its worker writes the take meanwhile) until condition holds.
    auto renderUntil = [&](const std::function<bool(float)>& condition) {
        const auto until = Clock::now() + std::chrono::seconds(10);
        while (Clock::now() < until) {
            if (condition(unit.render())) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    };
    auto take = [&] {
        set(recording, 1);
        for (int i = 0; i < 60; ++i) {
            unit.render();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        set(recording, 0);
        EXPECT_TRUE(renderUntil([&](float) { return value(has) == 1.0f; })) << "its take's end comes back";
        set(playing, 1);
        return renderUntil([](float peak) { return peak > 0.4f; });
    };
    EXPECT_TRUE(take()) << "the first take plays";
    EXPECT_TRUE(renderUntil([&](float) { return value(position) > 0; })) << "the play position moves";
    set(playing, 0);
    set(reset, 1);
    EXPECT_TRUE(renderUntil([&](float) { return value(reset) == 0.0f && value(has) == 0.0f; }))
        << "the reset falls back, and the recording is gone";
    EXPECT_TRUE(take()) << "the take after a reset plays";
}

// A VST3 plug-in (the built Loopkeep, through the VST3 host module) is made in its host as well:
// the program maps neither the module nor the plug-in; its parameters come from the host.
TEST_F(EffectHost, AVst3PlugInRunsInItsHostToo) {
    const fs::path folder = scratch / "vst3";
    fs::create_directories(folder);
    fs::create_directory_symlink(PathFromProgram(LOOPKEEP_VST3_BUNDLE), folder / "Loopkeep.vst3");
    setenv("VST3_PATH", folder.c_str(), 1);
    AudioComponent loopkeep = nullptr;
    const AudioComponentDescription fx{kAudioUnitType_Effect, 0, 0, 0, 0};
    for (AudioComponent c = AudioComponentFindNext(nullptr, &fx); c; c = AudioComponentFindNext(c, &fx)) {
        AudioComponentDescription d{};
        AudioComponentGetDescription(c, &d);
        CFStringRef n = nullptr;
        char name[256] = {};
        if (AudioComponentCopyName(c, &n) == noErr) {
            CFStringGetCString(n, name, sizeof name, kCFStringEncodingUTF8);
            CFRelease(n);
        }
        if (std::string(name) == "Norvane: Norvane Sample Recorder" && d.componentSubType != FourCC("Dado")) loopkeep = c;
    }
    ASSERT_NE(loopkeep, nullptr);
    const size_t moduleBefore = mappings("vst3-host.so"), plugInBefore = mappings("Loopkeep.so");
    {
        Unit unit(loopkeep);
        ASSERT_EQ(unit.made, noErr);
        ASSERT_TRUE(unit.waitReady());
        EXPECT_GT(AudioToolboxSimulation::effectHostProcess(unit.unit), 0);
        UInt32 size = 0;
        ASSERT_EQ(AudioUnitGetPropertyInfo(unit.unit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, &size,
                                           nullptr),
                  noErr);
        EXPECT_GT(size, 0u);
        for (int i = 0; i < 4; ++i) unit.render();
        EXPECT_NEAR(unit.render(), kLevel, 0.01) << "the recorder passes its input on";
        EXPECT_EQ(mappings("vst3-host.so"), moduleBefore);
        EXPECT_EQ(mappings("Loopkeep.so"), plugInBefore);
    }
    setenv("VST3_PATH", "", 1);
}

// A value set on an effect that is off while its chain's other effects render reaches the
// plug-in all the same: the state read meanwhile (what the configuration keeps) holds it.
TEST_F(EffectHost, AValueSetWhileOffWithItsChainRenderingIsInItsState) {
    AudioComponent a = named(kFaultName), b = named(std::string(kFaultName) + " B");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    Unit first(a), second(b);
    connectInSeries({&first, &second});
    ASSERT_TRUE(second.waitReady());
    ASSERT_TRUE(first.waitReady());
    ASSERT_TRUE(eventually([] { return AudioEffectHosts::hostCount() == 1; }));
    setBypass(first.unit, true);
    std::atomic<bool> stop{false};
    std::thread device([&] {
        while (!stop.load()) {
            second.render();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    ASSERT_EQ(AudioUnitSetParameter(first.unit, firstParameter(first.unit), kAudioUnitScope_Global, 0, -12.0f, 0), noErr);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_GE(AudioEffectHosts::collectStates(std::chrono::seconds(5)), 1u);
    stop.store(true);
    device.join();
    Unit copy(a);
    ASSERT_EQ(copy.made, noErr);
    giveStateOf(first.unit, copy.unit);
    ASSERT_TRUE(copy.waitReady());
    for (int i = 0; i < 4; ++i) copy.render();
    EXPECT_NEAR(copy.render(), kLevel * 0.251189f, 0.01) << "the state lacks the value set while the effect was off";
}

// A host's output is played only when every sample of every plane is finite and within +40 dBFS:
// one bad sample anywhere (the first, in the middle, among the last few of an odd length, in the
// second plane) refuses it, and the bounds themselves pass.
TEST(EffectHostOutput, OneUnplayableSampleAnywhereRefusesTheOutput) {
    using AudioToolboxInternal::EffectHostWire::kLargestOutput;
    using AudioToolboxInternal::EffectHostWire::playable;
    struct Case {
        uint32_t frames, channel, at;
        float value;
        bool playable;
    };
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {128, 0, 0, nan, false},          {128, 0, 77, inf, false},          {128, 1, 127, -inf, false},
        {131, 0, 130, nan, false},        {131, 1, 129, kLargestOutput * 1.01f, false},
        {3, 0, 2, -kLargestOutput * 1.01f, false}, {1, 1, 0, nan, false},
        {131, 0, 130, kLargestOutput, true}, {128, 1, 64, -kLargestOutput, true}, {131, 1, 5, 0.5f, true},
    };
    for (const Case& c : cases) {
        std::vector<float> planes[2] = {std::vector<float>(c.frames, 0.25f), std::vector<float>(c.frames, -0.25f)};
        planes[c.channel][c.at] = c.value;
        const float* p[2] = {planes[0].data(), planes[1].data()};
        EXPECT_EQ(playable(p, 2, c.frames), c.playable)
            << c.frames << " frames, plane " << c.channel << ", sample " << c.at << ": " << c.value;
    }
}


// An answer that comes after the program stopped waiting for it (the host was held up a moment:
// a busy machine, a request before it) is no broken protocol: the host and its effect play on.
TEST_F(EffectHost, AValueForTextAnsweredLateCostsTheHostNothing) {
    AudioComponent component = named(kFaultName);
    ASSERT_NE(component, nullptr);
    RegistryLogLines log;
    Unit unit(component);
    ASSERT_TRUE(unit.waitReady());
    const pid_t warden = AudioToolboxSimulation::effectHostProcess(unit.unit), inside = hostInside(warden);
    ASSERT_GT(inside, 0);
    ASSERT_EQ(kill(inside, SIGSTOP), 0);
    AudioUnitParameterValueFromString request{2, CFSTR("-3"), 0};
    UInt32 size = sizeof request;
    AudioUnitGetProperty(unit.unit, kAudioUnitProperty_ParameterValueFromString, kAudioUnitScope_Global, 0, &request,
                         &size);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(kill(inside, SIGCONT), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(AudioToolboxSimulation::effectHostProcess(unit.unit), warden) << "the host was ended";
    EXPECT_TRUE(AudioEffectGuard::bypassedEffects().empty());
    {
        std::lock_guard<std::mutex> lock(log.mutex);
        for (const auto& line : log.lines) EXPECT_EQ(line.find("nobody asked"), std::string::npos) << line;
    }
}

// The host's output is checked and then played: what the host writes into its output after the
// check is never played (a thread of the plug-in's flickers one sample between NaN and a quiet value).
TEST_F(EffectHost, OutputTheHostChangesAfterTheCheckIsNeverPlayed) {
    AudioComponent component = named(kFaultName);
    ASSERT_NE(component, nullptr);
    Unit unit(component);
    ASSERT_TRUE(unit.waitReady());
    fault("flicker-run");
    AudioBufferList* list = reinterpret_cast<AudioBufferList*>(unit.storage);
    int played = 0, unplayable = 0;
    for (int cycle = 0; cycle < 3000 && unplayable == 0; ++cycle) {
        list->mNumberBuffers = 2;
        list->mBuffers[0] = {1, kSlice * 4, unit.left};
        (&list->mBuffers[0])[1] = {1, kSlice * 4, unit.right};
        AudioTimeStamp t{};
        t.mSampleTime = double(unit.frame);
        t.mFlags = kAudioTimeStampSampleTimeValid;
        AudioUnitRenderActionFlags flags = 0;
        ASSERT_EQ(AudioUnitRender(unit.unit, &flags, &t, 0, kSlice, list), noErr);
        played += unit.left[kSlice - 1] != unit.right[kSlice - 1] ? 0 : 1;
        for (UInt32 f = 0; f < kSlice; ++f) unplayable += !std::isfinite(unit.left[f]);
    }
    fault("");
    EXPECT_EQ(unplayable, 0) << "a sample the host changed after the check was played (" << played << " cycles)";
}

// One host renders at most kMaxMembers of a chain's effects: those past them play through, and
// the program reads nothing of a member its host does not have (the sanitized build checks the
// shared mapping's member array by index).
TEST_F(EffectHost, AChainLongerThanOneHostTakesPlaysTheRestThrough) {
    AudioComponent component = named(kFaultName);
    ASSERT_NE(component, nullptr);
    constexpr size_t kEffects = AudioToolboxInternal::EffectHostWire::kMaxMembers + 1;
    std::vector<std::unique_ptr<Unit>> units;
    std::vector<Unit*> chain;
    for (size_t i = 0; i < kEffects; ++i) {
        units.push_back(std::make_unique<Unit>(component));
        chain.push_back(units.back().get());
    }
    connectInSeries(chain);
    for (size_t i = 0; i + 1 < kEffects; ++i) ASSERT_TRUE(units[i]->waitReady(std::chrono::seconds(30))) << "effect " << i;
    EXPECT_TRUE(eventually([] { return AudioEffectHosts::hostCount() == 1; })) << AudioEffectHosts::hostCount() << " hosts";
    EXPECT_FALSE(units.back()->waitReady(std::chrono::seconds(1))) << "the last effect has no host to render it";
    // Each rendered effect 1 dB down: the chain's output is 16 dB down, not 17.
    for (size_t i = 0; i + 1 < kEffects; ++i)
        ASSERT_EQ(AudioUnitSetParameter(units[i]->unit, firstParameter(units[i]->unit), kAudioUnitScope_Global, 0, -1.0f, 0),
                  noErr);
    const float expected = kLevel * std::pow(10.0f, -16.0f / 20.0f);
    EXPECT_TRUE(eventually([&] { return std::fabs(units.back()->render() - expected) < 0.003f; }))
        << "peak " << units.back()->render() << ", expected " << expected;
}

}  // namespace effecthost
