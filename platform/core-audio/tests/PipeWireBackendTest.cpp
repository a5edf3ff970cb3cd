// The audio hardware layer against a real PipeWire daemon: the private session of
// scripts/pipewire-session.sh with its virtual devices "tessaro_test_sink" and
// "tessaro_test_source" (CTest starts and stops it around this program).
#include "core-audio/AudioHardware.h"
#include "core-audio/CFStringUtf8.h"
#include "core-audio/PipeWireBackend.h"
#include "core-audio/Simulation.h"
#include "portable-core/tests/AllocationCounter.h"
#include "portable-core/tests/LockCounter.h"

#include "PipeWireTestTools.h"

#include <gtest/gtest.h>
#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <limits>
#include <mutex>
#include <sched.h>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define PIPEWIRE_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PIPEWIRE_TEST_ASAN 1
#endif
#endif
#if defined(PIPEWIRE_TEST_ASAN)
// A job that reaches into a frame that has returned is reported, not just one that outlives it.
extern "C" const char* __asan_default_options() { return "detect_stack_use_after_return=1"; }
#endif

namespace {

namespace sim = CoreAudioSimulation;
namespace tools = PipeWireTestTools;
using namespace std::chrono_literals;

AudioObjectPropertyAddress pwAddress(AudioObjectPropertySelector selector,
                                     AudioObjectPropertyScope scope = kAudioObjectPropertyScopeGlobal) {
    return {selector, scope, kAudioObjectPropertyElementMain};
}

std::string pwText(AudioObjectID object, AudioObjectPropertySelector selector) {
    CFStringRef value = nullptr;
    UInt32 size = sizeof value;
    const auto a = pwAddress(selector);
    if (AudioObjectGetPropertyData(object, &a, 0, nullptr, &size, &value) != 0 || value == nullptr) return {};
    std::string text = CoreAudioInternal::toUtf8(value);
    CFRelease(value);
    return text;
}

template <typename T>
T pwValue(AudioObjectID object, AudioObjectPropertySelector selector,
          AudioObjectPropertyScope scope = kAudioObjectPropertyScopeGlobal) {
    T value{};
    UInt32 size = sizeof value;
    const auto a = pwAddress(selector, scope);
    EXPECT_EQ(AudioObjectGetPropertyData(object, &a, 0, nullptr, &size, &value), 0) << selector;
    return value;
}

AudioObjectID deviceWithUID(const std::string& uid) {
    UInt32 size = 0;
    const auto a = pwAddress(kAudioHardwarePropertyDevices);
    AudioObjectGetPropertyDataSize(kAudioObjectSystemObject, &a, 0, nullptr, &size);
    std::vector<AudioObjectID> ids(size / 4);
    AudioObjectGetPropertyData(kAudioObjectSystemObject, &a, 0, nullptr, &size, ids.data());
    for (AudioObjectID id : ids)
        if (pwText(id, kAudioDevicePropertyDeviceUID) == uid) return id;
    return kAudioObjectUnknown;
}

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = 10s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(20ms);
    }
    return condition();
}

// Records which thread a listener ran on and how often.
struct ListenerLog {
    std::atomic<int> calls{0};
    std::mutex mutex;
    std::thread::id thread;
    static OSStatus proc(AudioObjectID, UInt32, const AudioObjectPropertyAddress*, void* data) {
        auto* self = static_cast<ListenerLog*>(data);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->thread = std::this_thread::get_id();
        self->calls.fetch_add(1);
        return 0;
    }
};

class PipeWireLayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tools::inPrivateSession()) << "runs only inside scripts/pipewire-session.sh";
        folder_ = std::filesystem::temp_directory_path() /
                  ("tessaro-pipewire-" + std::to_string(getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder_);
        sim::reset();
        std::string error;
        ASSERT_TRUE(sim::usePipeWire(&error)) << error;
        ASSERT_TRUE(sim::syncPipeWire());
        sink_ = deviceWithUID("tessaro_test_sink");
        source_ = deviceWithUID("tessaro_test_source");
        ASSERT_NE(sink_, kAudioObjectUnknown);
        ASSERT_NE(source_, kAudioObjectUnknown);
    }
    void TearDown() override {
        sim::reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    std::filesystem::path folder_;
    AudioObjectID sink_ = 0, source_ = 0;
};

TEST_F(PipeWireLayerTest, ListsTheDaemonsSinksAndSourcesWithTheirProperties) {
    struct Expected {
        AudioObjectID* device;
        const char* name;
        bool input;
        UInt32 transport;  // the source's node names the PCI bus: a built-in microphone
    };
    for (const Expected& e : {Expected{&sink_, "Tessaro Test Sink", false, kAudioDeviceTransportTypeVirtual},
                              Expected{&source_, "Tessaro Test Source", true, kAudioDeviceTransportTypeBuiltIn}}) {
        SCOPED_TRACE(e.name);
        const AudioObjectID d = *e.device;
        const auto scope = e.input ? kAudioObjectPropertyScopeInput : kAudioObjectPropertyScopeOutput;
        const auto other = e.input ? kAudioObjectPropertyScopeOutput : kAudioObjectPropertyScopeInput;
        EXPECT_EQ(pwText(d, kAudioObjectPropertyName), e.name);
        EXPECT_EQ(pwValue<UInt32>(d, kAudioDevicePropertyTransportType), e.transport);
        EXPECT_EQ(pwValue<Float64>(d, kAudioDevicePropertyNominalSampleRate), 48000.0);
        EXPECT_EQ(pwValue<UInt32>(d, kAudioDevicePropertyBufferFrameSize, scope), 1024u);  // the graph's quantum
        UInt32 size = 0;
        auto streams = pwAddress(kAudioDevicePropertyStreams, scope);
        ASSERT_EQ(AudioObjectGetPropertyDataSize(d, &streams, 0, nullptr, &size), 0);
        EXPECT_EQ(size, 4u);
        streams.mScope = other;
        AudioObjectGetPropertyDataSize(d, &streams, 0, nullptr, &size);
        EXPECT_EQ(size, 0u);
        AudioObjectID stream = 0;
        size = 4;
        streams.mScope = scope;
        AudioObjectGetPropertyData(d, &streams, 0, nullptr, &size, &stream);
        const auto format = pwValue<AudioStreamBasicDescription>(stream, kAudioStreamPropertyVirtualFormat);
        EXPECT_EQ(format.mChannelsPerFrame, 2u);
        EXPECT_EQ(pwValue<UInt32>(stream, kAudioStreamPropertyDirection), e.input ? 1u : 0u);
    }
    EXPECT_EQ(pwValue<AudioObjectID>(kAudioObjectSystemObject, kAudioHardwarePropertyDefaultOutputDevice), sink_);
    EXPECT_EQ(pwValue<AudioObjectID>(kAudioObjectSystemObject, kAudioHardwarePropertyDefaultInputDevice), source_);
}

// A device made and destroyed in the daemon, and a default switched with pw-metadata, reach the
// same listeners as simulated changes, on the layer's notification thread.
TEST_F(PipeWireLayerTest, HotPlugAndDefaultSwitchesReachTheListeners) {
    ListenerLog devices, defaults;
    const auto devicesAddr = pwAddress(kAudioHardwarePropertyDevices);
    const auto defaultAddr = pwAddress(kAudioHardwarePropertyDefaultOutputDevice);
    ASSERT_EQ(AudioObjectAddPropertyListener(kAudioObjectSystemObject, &devicesAddr, &ListenerLog::proc, &devices), 0);
    ASSERT_EQ(AudioObjectAddPropertyListener(kAudioObjectSystemObject, &defaultAddr, &ListenerLog::proc, &defaults), 0);

    ASSERT_TRUE(tools::run({"pw-cli", "create-node", "adapter",
                            "{ factory.name = support.null-audio-sink node.name = \"tessaro_hotplug_sink\" "
                            "node.description = \"Plugged Sink\" media.class = Audio/Sink object.linger = true "
                            "audio.position = [ FL FR ] }"}));
    ASSERT_TRUE(eventually([] { return deviceWithUID("tessaro_hotplug_sink") != kAudioObjectUnknown; }));
    const AudioObjectID plugged = deviceWithUID("tessaro_hotplug_sink");
    EXPECT_EQ(pwText(plugged, kAudioObjectPropertyName), "Plugged Sink");
    ASSERT_TRUE(eventually([&] { return devices.calls.load() >= 1; }));
    {
        std::lock_guard<std::mutex> lock(devices.mutex);
        EXPECT_NE(devices.thread, std::this_thread::get_id());
    }

    ASSERT_TRUE(tools::run({"pw-metadata", "-n", "default", "0", "default.configured.audio.sink",
                            "{ \"name\": \"tessaro_hotplug_sink\" }", "Spa:String:JSON"}));
    EXPECT_TRUE(eventually([&] {
        return pwValue<AudioObjectID>(kAudioObjectSystemObject, kAudioHardwarePropertyDefaultOutputDevice) == plugged;
    }));
    EXPECT_TRUE(eventually([&] { return defaults.calls.load() >= 1; }));

    // Unplugged while it is the default: the list shrinks and the default falls back.
    const int before = devices.calls.load();
    ASSERT_TRUE(tools::run({"pw-cli", "destroy", "tessaro_hotplug_sink"}));
    EXPECT_TRUE(eventually([] { return deviceWithUID("tessaro_hotplug_sink") == kAudioObjectUnknown; }));
    EXPECT_TRUE(eventually([&] { return devices.calls.load() > before; }));
    EXPECT_TRUE(eventually([&] {
        return pwValue<AudioObjectID>(kAudioObjectSystemObject, kAudioHardwarePropertyDefaultOutputDevice) == sink_;
    }));
    tools::run({"pw-metadata", "-n", "default", "0", "default.configured.audio.sink", "{ \"name\": \"tessaro_test_sink\" }",
                "Spa:String:JSON"});

    AudioObjectRemovePropertyListener(kAudioObjectSystemObject, &devicesAddr, &ListenerLog::proc, &devices);
    AudioObjectRemovePropertyListener(kAudioObjectSystemObject, &defaultAddr, &ListenerLog::proc, &defaults);
}

// The private session's WirePlumber stopped (SIGSTOP), as a session manager that does not answer,
// until resume() or the end of the scope.
class StoppedSessionManager {
public:
    StoppedSessionManager() {
        const char* session = std::getenv("TESSARO_PIPEWIRE_SESSION");
        std::ifstream pidFile(std::filesystem::path(session ? session : "") / "wireplumber.pid");
        if (!(pidFile >> pid_) || kill(pid_, SIGSTOP) != 0) pid_ = 0;
    }
    ~StoppedSessionManager() { resume(); }
    StoppedSessionManager(const StoppedSessionManager&) = delete;
    StoppedSessionManager& operator=(const StoppedSessionManager&) = delete;
    bool stopped() const { return pid_ > 0; }
    void resume() {
        if (pid_ > 0) kill(pid_, SIGCONT);
        pid_ = 0;
    }

private:
    pid_t pid_ = 0;
};

// A client that binds the session manager's metadata is held by the daemon until the session
// manager answers; one that does not answer for a while (here: stopped) holds back none of the
// devices that come and go meanwhile, and the defaults are read once it answers.
TEST_F(PipeWireLayerTest, ASessionManagerThatDoesNotAnswerHoldsNoDeviceBack) {
    StoppedSessionManager manager;
    ASSERT_TRUE(manager.stopped());
    // Sinks of another program (pw-cli would bind the metadata itself, and wait).
    auto plug = [](const std::string& name) {
        return std::make_unique<tools::Child>(std::vector<std::string>{
            "pw-loopback", "--capture-props=media.class=Audio/Sink node.name=" + name,
            "--playback-props=node.name=" + name + ".out"});
    };
    // Each device that comes binds the defaults anew; the second comes while that bind waits.
    std::vector<std::unique_ptr<tools::Child>> sinks;
    for (const char* name : {"tessaro_held_sink_1", "tessaro_held_sink_2"}) {
        SCOPED_TRACE(name);
        sinks.push_back(plug(name));
        ASSERT_TRUE(sinks.back()->running());
        EXPECT_TRUE(eventually([name] { return deviceWithUID(name) != kAudioObjectUnknown; }));
    }
    sinks.front()->stop();
    EXPECT_TRUE(eventually([] { return deviceWithUID("tessaro_held_sink_1") == kAudioObjectUnknown; }));

    manager.resume();
    EXPECT_TRUE(sim::syncPipeWire());
    EXPECT_EQ(pwValue<AudioObjectID>(kAudioObjectSystemObject, kAudioHardwarePropertyDefaultOutputDevice), sink_);
}

// The default-device value is JSON another client writes; a long name (its text well over 512
// bytes, escapes included) still names the default.
TEST_F(PipeWireLayerTest, ADefaultWithALongNameIsTheDefault) {
    const std::string name = "tessaro_long_" + std::string(520, 'n');
    ASSERT_TRUE(tools::run({"pw-cli", "create-node", "adapter",
                            "{ factory.name = support.null-audio-sink node.name = \"" + name +
                                "\" media.class = Audio/Sink object.linger = true audio.position = [ FL FR ] }"}));
    ASSERT_TRUE(eventually([&] { return deviceWithUID(name) != kAudioObjectUnknown; }));
    const AudioObjectID plugged = deviceWithUID(name);
    ASSERT_TRUE(tools::run({"pw-metadata", "-n", "default", "0", "default.configured.audio.sink",
                            "{ \"name\": \"" + name + "\" }", "Spa:String:JSON"}));
    EXPECT_TRUE(eventually([&] {
        return pwValue<AudioObjectID>(kAudioObjectSystemObject, kAudioHardwarePropertyDefaultOutputDevice) == plugged;
    }));
    tools::run({"pw-metadata", "-n", "default", "0", "default.configured.audio.sink", "{ \"name\": \"tessaro_test_sink\" }",
                "Spa:String:JSON"});
    tools::run({"pw-cli", "destroy", name});
    EXPECT_TRUE(eventually([&] {
        return pwValue<AudioObjectID>(kAudioObjectSystemObject, kAudioHardwarePropertyDefaultOutputDevice) == sink_;
    }));
}

// What the IO procs see, for the checks after the run.
struct CycleLog {
    std::atomic<uint64_t> cycles{0};
    std::atomic<bool> sampleTimeSteady{true};
    std::atomic<bool> hostTimeSane{true};
    std::atomic<bool> cycleRepeated{false};
    std::atomic<UInt32> lastFrames{0};
    // The most frames one graph cycle brings the device (0: unknown, then a whole cycle is the
    // last one's frames), and those it got at the current host time.
    std::atomic<UInt32> cycleBound{0};
    UInt32 framesAtHost = 0;
    std::atomic<double> lastSample{-1};
    std::atomic<uint64_t> lastHost{0};
    std::atomic<double> inputPeak{0};
    std::atomic<bool> currentTimeSane{true};
    std::atomic<int> policy{-1};
    double phase = 0;
    bool playTone = false;

    void stamp(const AudioTimeStamp* now, UInt32 frames) {
        const double previous = lastSample.load();
        if (previous >= 0 && now->mSampleTime != previous + frames) sampleTimeSteady = false;
        lastSample = now->mSampleTime;
        const uint64_t wall = mach_absolute_time();
        if (now->mHostTime > wall + 1'000'000 || now->mHostTime + 1'000'000'000ull < wall ||
            now->mHostTime < lastHost.load())
            hostTimeSane = false;
        // A whole cycle more at the same time: the device ran twice in one graph cycle. On a loaded
        // machine a resampled stream may get one cycle's frames in pieces, each at the cycle's
        // time: together they are never more than a cycle.
        framesAtHost = now->mHostTime == lastHost.load() ? framesAtHost + frames : frames;
        const UInt32 bound = cycleBound.load();
        if (now->mHostTime == lastHost.load() && (bound > 0 ? framesAtHost > bound : frames >= lastFrames.load()))
            cycleRepeated = true;
        lastFrames = frames;
        lastHost = now->mHostTime;
        if (now->mRateScalar != 1.0) sampleTimeSteady = false;
        cycles.fetch_add(1);
    }
    static OSStatus inputProc(AudioObjectID, const AudioTimeStamp* now, const AudioBufferList* in, const AudioTimeStamp*,
                              AudioBufferList*, const AudioTimeStamp*, void* data) {
        auto* self = static_cast<CycleLog*>(data);
        const AudioBuffer& b = in->mBuffers[0];
        const UInt32 frames = b.mDataByteSize / (4 * b.mNumberChannels);
        float peak = 0;
        for (UInt32 i = 0; i < frames * b.mNumberChannels; ++i) peak = std::max(peak, std::fabs(static_cast<float*>(b.mData)[i]));
        self->inputPeak = std::max<double>(self->inputPeak.load(), peak);
        self->stamp(now, frames);
        AllocationCounting::countOnThisThread(false);
        LockCounting::countOnThisThread(false);
        return 0;
    }
    static OSStatus outputProc(AudioObjectID device, const AudioTimeStamp* now, const AudioBufferList*,
                               const AudioTimeStamp*, AudioBufferList* out, const AudioTimeStamp*, void* data) {
        auto* self = static_cast<CycleLog*>(data);
        // A render cycle asks its device's time, as the engine's do: without a lock.
        AudioTimeStamp current{};
        if (AudioDeviceGetCurrentTime(device, &current) != 0 || current.mSampleTime < now->mSampleTime - 1)
            self->currentTimeSane = false;
        self->policy = sched_getscheduler(0) & ~SCHED_RESET_ON_FORK;
        AudioBuffer& b = out->mBuffers[0];
        const UInt32 frames = b.mDataByteSize / (4 * b.mNumberChannels);
        auto* samples = static_cast<float*>(b.mData);
        for (UInt32 f = 0; f < frames; ++f) {
            const float v = self->playTone ? float(0.5 * std::sin(self->phase)) : 0.0f;
            self->phase += 2 * M_PI * 1000.0 / 48000.0;
            for (UInt32 c = 0; c < b.mNumberChannels; ++c) samples[f * b.mNumberChannels + c] = v;
        }
        self->stamp(now, frames);
        AllocationCounting::countOnThisThread(false);
        LockCounting::countOnThisThread(false);
        return 0;
    }
};

// Counting covers the layer's part of each cycle: from the hook at its start to the proc.
void countThisCycle() {
    AllocationCounting::countOnThisThread(true);
    LockCounting::countOnThisThread(true);
}

TEST_F(PipeWireLayerTest, OutputProcPlaysOnTheSinkOncePerGraphCycle) {
    const auto recording = folder_ / "sink.wav";
    CycleLog log;
    log.playTone = true;
    AudioDeviceIOProcID id = nullptr;
    ASSERT_EQ(AudioDeviceCreateIOProcID(sink_, &CycleLog::outputProc, &log, &id), 0);
    sim::onEveryCycle(sink_, countThisCycle);
    AllocationCounting::resetTotal();
    LockCounting::resetTotal();
    ASSERT_EQ(AudioDeviceStart(sink_, id), 0);
    EXPECT_EQ(pwValue<UInt32>(sink_, kAudioDevicePropertyDeviceIsRunning), 1u);
    auto recorder = tools::recordFrom(recording, "tessaro_test_sink", "monitor_", "tessaro_test_recorder");
    ASSERT_TRUE(recorder);
    std::this_thread::sleep_for(2s);
    recorder->stop();

    AudioTimeStamp now{};
    EXPECT_EQ(AudioDeviceGetCurrentTime(sink_, &now), 0);
    EXPECT_GT(now.mSampleTime, 0);
    ASSERT_EQ(AudioDeviceStop(sink_, id), 0);
    const uint64_t cyclesAtStop = sim::ioCycles(sink_);
    EXPECT_GT(cyclesAtStop, 40u);  // 2 s of 1024-frame cycles at 48 kHz is about 94
    EXPECT_TRUE(log.sampleTimeSteady);
    EXPECT_TRUE(log.hostTimeSane);
    EXPECT_TRUE(log.currentTimeSane);
    // PipeWire's data thread runs real-time, as its own players' do.
    EXPECT_TRUE(log.policy == SCHED_FIFO || log.policy == SCHED_RR) << log.policy;
    EXPECT_EQ(AllocationCounting::total(), 0);
    if (LockCounting::available()) {
        EXPECT_EQ(LockCounting::total(), 0);
    }
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(sim::ioCycles(sink_), cyclesAtStop);  // stopped means not called again
    EXPECT_EQ(AudioDeviceGetCurrentTime(sink_, &now), kAudioHardwareNotRunningError);

    // What the sink played (sox reads it, 100 ms blocks judge): 1 kHz at -9 dBFS RMS (a sine of
    // amplitude 0.5).
    const auto tone = tools::measureSteady(recording, 0.5, 1.0);
    ASSERT_TRUE(tone);
    EXPECT_NEAR(tone->frequency, 1000, 20);
    EXPECT_NEAR(tone->rmsDb, 20 * std::log10(0.5 / std::sqrt(2.0)), 1.0);

    // Started again: the same proc runs again, its sample time starting over on a new stream.
    log.lastSample = -1;
    ASSERT_EQ(AudioDeviceStart(sink_, id), 0);
    EXPECT_TRUE(eventually([&] { return sim::ioCycles(sink_) > cyclesAtStop + 5; }));
    ASSERT_EQ(AudioDeviceStop(sink_, id), 0);
    EXPECT_EQ(AudioDeviceDestroyIOProcID(sink_, id), 0);
    EXPECT_TRUE(log.sampleTimeSteady);
}

// What a sink gets from the program is finite and within +12 dBFS whatever a mix carries: NaN
// and infinities as silence, +100 dBFS at +12, a tone at +6 dBFS untouched.
TEST_F(PipeWireLayerTest, WhatReachesASinkIsFiniteAndWithinTwelveDecibels) {
    struct Hostile {
        double phase = 0;
        uint64_t frame = 0;
        static OSStatus proc(AudioObjectID, const AudioTimeStamp*, const AudioBufferList*, const AudioTimeStamp*,
                             AudioBufferList* out, const AudioTimeStamp*, void* data) {
            auto* self = static_cast<Hostile*>(data);
            const float values[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                    -std::numeric_limits<float>::infinity(), 1e5f, -1e5f};
            AudioBuffer& b = out->mBuffers[0];
            auto* samples = static_cast<float*>(b.mData);
            for (UInt32 f = 0; f < b.mDataByteSize / (4 * b.mNumberChannels); ++f, ++self->frame) {
                samples[f * b.mNumberChannels] = float(2.0 * std::sin(self->phase));  // +6 dBFS
                self->phase += 2 * M_PI * 1000.0 / 48000.0;
                for (UInt32 c = 1; c < b.mNumberChannels; ++c) samples[f * b.mNumberChannels + c] = values[self->frame % 5];
            }
            return 0;
        }
    } hostile;
    const auto recording = folder_ / "sink.wav";
    AudioDeviceIOProcID id = nullptr;
    ASSERT_EQ(AudioDeviceCreateIOProcID(sink_, &Hostile::proc, &hostile, &id), 0);
    ASSERT_EQ(AudioDeviceStart(sink_, id), 0);
    auto recorder = tools::recordFrom(recording, "tessaro_test_sink", "monitor_", "tessaro_test_recorder");
    ASSERT_TRUE(recorder);
    std::this_thread::sleep_for(1500ms);
    recorder->stop();
    ASSERT_EQ(AudioDeviceStop(sink_, id), 0);
    EXPECT_EQ(AudioDeviceDestroyIOProcID(sink_, id), 0);

    const auto samples = tools::readFloatWav(recording);
    ASSERT_TRUE(samples);
    ASSERT_GT(samples->size(), 2u * 48000);
    size_t notFinite = 0, beyond = 0, silent = 0;
    float tonePeak = 0, peak = 0;
    for (size_t i = 0; i + 1 < samples->size(); i += 2) {
        for (float v : {(*samples)[i], (*samples)[i + 1]}) {
            notFinite += std::isfinite(v) ? 0 : 1;
            beyond += std::fabs(v) > 3.9811f ? 1 : 0;
        }
        tonePeak = std::max(tonePeak, std::fabs((*samples)[i]));
        peak = std::max(peak, std::fabs((*samples)[i + 1]));
        silent += (*samples)[i + 1] == 0.0f ? 1 : 0;
    }
    EXPECT_EQ(notFinite, 0u);
    EXPECT_EQ(beyond, 0u);
    EXPECT_NEAR(tonePeak, 2.0f, 0.01f) << "a tone within the bound is untouched";
    EXPECT_NEAR(peak, 3.981f, 0.001f) << "+100 dBFS held at +12";
    EXPECT_GT(silent, samples->size() / 2 / 2) << "NaN and infinities are silence";
}

// Plays on the device through a proc that writes into memory of its own whose file was shrunk.
void playPastTheEndOfAShrunkFile(AudioObjectID device) {
    struct Shrunk {
        volatile float* floats = nullptr;
        size_t perPage = 0;
        static OSStatus proc(AudioObjectID, const AudioTimeStamp*, const AudioBufferList*, const AudioTimeStamp*,
                             AudioBufferList*, const AudioTimeStamp*, void* data) {
            auto* self = static_cast<Shrunk*>(data);
            self->floats[self->perPage] = 1.0f;  // the second page, past the file's end
            return 0;
        }
    };
    signal(SIGBUS, SIG_DFL);
    const long page = sysconf(_SC_PAGESIZE);
    const int fd = memfd_create("shrunk", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, page * 2) != 0) _exit(2);
    void* at = mmap(nullptr, size_t(page) * 2, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (at == MAP_FAILED || ftruncate(fd, page) != 0) _exit(2);
    static Shrunk shrunk;
    shrunk.floats = static_cast<volatile float*>(at);
    shrunk.perPage = size_t(page) / sizeof(float);
    AudioDeviceIOProcID id = nullptr;
    if (AudioDeviceCreateIOProcID(device, &Shrunk::proc, &shrunk, &id) != 0 || AudioDeviceStart(device, id) != 0)
        _exit(2);
    std::this_thread::sleep_for(10s);
    _exit(0);  // the fault went unseen
}

// The guard for the daemon's short port buffers covers only the copy into them: an output proc
// that writes past the end of memory of its own (a file shrunk under its mapping, as an effect
// host may do to the memory it shares) ends the process with SIGBUS, as it would without the
// guard, instead of writing on into a private page unheard.
TEST_F(PipeWireLayerTest, ABusErrorOfTheRenderIsACrash) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(playPastTheEndOfAShrunkFile(sink_), ::testing::KilledBySignal(SIGBUS), "");
}

TEST_F(PipeWireLayerTest, InputProcHearsWhatIsPlayedIntoTheSource) {
    const auto tone = folder_ / "tone.wav";
    ASSERT_TRUE(tools::run({"sox", "-n", "-r", "48000", "-c", "2", "-b", "16", tone.string(), "synth", "3", "sine",
                            "1000", "vol", "0.5"}));
    CycleLog log;
    AudioDeviceIOProcID id = nullptr;
    ASSERT_EQ(AudioDeviceCreateIOProcID(source_, &CycleLog::inputProc, &log, &id), 0);
    sim::onEveryCycle(source_, countThisCycle);
    AllocationCounting::resetTotal();
    LockCounting::resetTotal();
    ASSERT_EQ(AudioDeviceStart(source_, id), 0);
    ASSERT_TRUE(eventually([&] { return log.cycles.load() > 5; }));
    EXPECT_LT(log.inputPeak.load(), 1e-4);  // nothing plays yet
    auto player = tools::playInto(tone, "tessaro_test_source", "tessaro_test_player");
    ASSERT_TRUE(player);
    EXPECT_TRUE(eventually([&] { return log.inputPeak.load() > 0.45; }));
    player->wait();
    ASSERT_EQ(AudioDeviceStop(source_, id), 0);
    EXPECT_EQ(AudioDeviceDestroyIOProcID(source_, id), 0);
    EXPECT_NEAR(log.inputPeak.load(), 0.5, 0.02);
    EXPECT_TRUE(log.sampleTimeSteady);
    EXPECT_TRUE(log.hostTimeSane);
    EXPECT_EQ(AllocationCounting::total(), 0);
    if (LockCounting::available()) {
        EXPECT_EQ(LockCounting::total(), 0);
    }
}

// A device's stream made inactive rests: its proc is not called, its clock does not run and the
// daemon's node of the device is no longer "running", while the program's stream stays linked to
// it; made active again it runs at once. Both directions, the same proc throughout.
TEST_F(PipeWireLayerTest, AnInactiveStreamLetsItsDeviceRest) {
    const auto state = [](const std::string& name) {
        const auto dump = tools::run({"pw-dump"});
        if (!dump) return std::string();
        const size_t at = dump->find("\"node.name\": \"" + name + "\"");
        const size_t key = at == std::string::npos ? at : dump->rfind("\"state\": \"", at);
        if (key == std::string::npos) return std::string();
        const size_t from = key + 10;
        return dump->substr(from, dump->find('"', from) - from);
    };
    const auto linked = [](const std::string& node, const std::string& stream) {
        const auto links = tools::run({"pw-link", "-l"});
        return links && links->find(node) != std::string::npos && links->find(stream) != std::string::npos;
    };
    struct Side {
        AudioObjectID device;
        bool input;
        const char* node;
        const char* stream;
    };
    for (const Side& side : {Side{source_, true, "tessaro_test_source", "tessaro.input"},
                             Side{sink_, false, "tessaro_test_sink", "tessaro.output"}}) {
        SCOPED_TRACE(side.node);
        CycleLog log;
        AudioDeviceIOProcID id = nullptr;
        ASSERT_EQ(AudioDeviceCreateIOProcID(side.device, side.input ? &CycleLog::inputProc : &CycleLog::outputProc,
                                            &log, &id), 0);
        ASSERT_EQ(AudioDeviceStart(side.device, id), 0);
        ASSERT_TRUE(eventually([&] { return log.cycles.load() > 5; }));
        const AudioObjectPropertyAddress streamsAddress{
            kAudioDevicePropertyStreams, side.input ? kAudioObjectPropertyScopeInput : kAudioObjectPropertyScopeOutput,
            kAudioObjectPropertyElementMain};
        AudioStreamID stream = 0;
        UInt32 size = sizeof stream;
        ASSERT_EQ(AudioObjectGetPropertyData(side.device, &streamsAddress, 0, nullptr, &size, &stream), 0);
        const auto setActive = [&](UInt32 active) {
            const auto address = pwAddress(kAudioStreamPropertyIsActive);
            ASSERT_EQ(AudioObjectSetPropertyData(stream, &address, 0, nullptr, sizeof active, &active), 0);
            ASSERT_TRUE(sim::syncPipeWire());
        };

        setActive(0);
        ASSERT_TRUE(eventually([&] { return state(side.node) != "running" && !state(side.node).empty(); }))
            << state(side.node);
        const uint64_t resting = log.cycles.load();
        std::this_thread::sleep_for(300ms);
        EXPECT_EQ(log.cycles.load(), resting) << "a resting device's proc is not called";
        AudioTimeStamp now{};
        EXPECT_EQ(AudioDeviceGetCurrentTime(side.device, &now), kAudioHardwareNotRunningError);
        EXPECT_EQ(pwValue<UInt32>(side.device, kAudioDevicePropertyDeviceIsRunning), 1u) << "its proc stays started";
        EXPECT_TRUE(linked(side.node, side.stream)) << "the resting stream keeps its links";

        setActive(1);
        EXPECT_TRUE(eventually([&] { return log.cycles.load() > resting + 5; }, 2s)) << "awake at once";
        EXPECT_EQ(AudioDeviceGetCurrentTime(side.device, &now), 0);
        EXPECT_EQ(state(side.node), "running");
        ASSERT_EQ(AudioDeviceStop(side.device, id), 0);
        EXPECT_EQ(AudioDeviceDestroyIOProcID(side.device, id), 0);
    }
}

// Rate and cycle follow the running graph, heard by the device's listeners: a live change of the
// quantum (within 32...8192, above the old 1600 bound too) and of the rate. Texts any client may
// write into the settings ("44.1k", "1e10", a quantum out of range) change nothing.
TEST_F(PipeWireLayerTest, RateAndCycleFollowTheRunningGraphNotSettingsTexts) {
    ListenerLog sizes, rates;
    const auto sizeAddr = pwAddress(kAudioDevicePropertyBufferFrameSize);
    const auto rateAddr = pwAddress(kAudioDevicePropertyNominalSampleRate);
    ASSERT_EQ(AudioObjectAddPropertyListener(sink_, &sizeAddr, &ListenerLog::proc, &sizes), 0);
    ASSERT_EQ(AudioObjectAddPropertyListener(sink_, &rateAddr, &ListenerLog::proc, &rates), 0);
    const auto range = pwValue<AudioValueRange>(sink_, kAudioDevicePropertyBufferFrameSizeRange);
    EXPECT_EQ(range.mMinimum, 32);
    EXPECT_EQ(range.mMaximum, 8192);
    auto setting = [](const char* key, const char* value) {
        return tools::run({"pw-metadata", "-n", "settings", "0", key, value}).has_value();
    };
    struct Restore {
        std::function<bool(const char*, const char*)> set;
        ~Restore() {
            set("clock.force-quantum", "0");
            set("clock.force-rate", "0");
            set("clock.allowed-rates", "[ 48000 ]");
        }
    } restore{setting};

    // The output runs on the input's trigger, as a mix does.
    CycleLog log, heard;
    AudioDeviceIOProcID id = nullptr, inputID = nullptr;
    ASSERT_EQ(AudioDeviceCreateIOProcID(sink_, &CycleLog::outputProc, &log, &id), 0);
    ASSERT_EQ(AudioDeviceCreateIOProcID(source_, &CycleLog::inputProc, &heard, &inputID), 0);
    ASSERT_EQ(AudioDeviceStart(source_, inputID), 0);
    ASSERT_EQ(AudioDeviceStart(sink_, id), 0);
    ASSERT_TRUE(eventually([&] { return log.cycles.load() > 5 && heard.cycles.load() > 5; }));
    const UInt32 startFrames = pwValue<UInt32>(sink_, kAudioDevicePropertyBufferFrameSize);
    EXPECT_EQ(pwValue<Float64>(sink_, kAudioDevicePropertyNominalSampleRate), 48000.0);

    for (const char* quantum : {"256", "2048", "32"}) {
        ASSERT_TRUE(setting("clock.force-quantum", quantum));
        const UInt32 want = UInt32(std::stoul(quantum));
        EXPECT_TRUE(eventually([&] { return pwValue<UInt32>(sink_, kAudioDevicePropertyBufferFrameSize) == want; }))
            << quantum;
    }
    EXPECT_TRUE(eventually([&] { return sizes.calls.load() >= 3; }));
    ASSERT_TRUE(setting("clock.force-quantum", "0"));
    EXPECT_TRUE(
        eventually([&] { return pwValue<UInt32>(sink_, kAudioDevicePropertyBufferFrameSize) == startFrames; }));

    // Whatever texts other clients write, the device's rate and cycle stay within what a graph can
    // run and the device can render. (This daemon takes the number at the front of "44.1k" and
    // runs its graph at 44 Hz; the device keeps its last sane rate. A forced "1e10" it would run
    // at 1 Hz, where every client's converter takes gigabytes for its buffers, the test's own
    // process too: 7999, just below the lowest rate a device renders, judges the same bound.)
    for (const auto& [key, value] : std::vector<std::pair<const char*, const char*>>{{"clock.force-rate", "44.1k"},
                                                                                       {"clock.force-rate", "7999"},
                                                                                       {"clock.rate", "1e10"},
                                                                                       {"clock.force-quantum", "1e10"},
                                                                                       {"clock.force-quantum", "2k"},
                                                                                       {"clock.allowed-rates", "[ 44.1k ]"}}) {
        ASSERT_TRUE(setting(key, value)) << key << " " << value;
        std::this_thread::sleep_for(300ms);
        const Float64 rate = pwValue<Float64>(sink_, kAudioDevicePropertyNominalSampleRate);
        const UInt32 frames = pwValue<UInt32>(sink_, kAudioDevicePropertyBufferFrameSize);
        EXPECT_TRUE(rate >= 8000 && rate <= 768000) << key << " " << value << ": " << rate;
        EXPECT_TRUE(frames >= 32 && frames <= 8192) << key << " " << value << ": " << frames;
    }
    // A running graph keeps its rate when the forced one is cleared: it is forced back.
    setting("clock.force-rate", "48000");
    setting("clock.force-quantum", "0");
    setting("clock.rate", "48000");
    setting("clock.allowed-rates", "[ 48000 ]");
    const uint64_t cycles = log.cycles.load();
    EXPECT_TRUE(eventually([&] { return log.cycles.load() > cycles + 10; }));  // plays on
    EXPECT_TRUE(eventually([&] { return pwValue<Float64>(sink_, kAudioDevicePropertyNominalSampleRate) == 48000.0; }));
    EXPECT_TRUE(
        eventually([&] { return pwValue<UInt32>(sink_, kAudioDevicePropertyBufferFrameSize) == startFrames; }));

    // A rate the graph really switches to while the device plays: the streams connected again at
    // it run each graph cycle once (a second run would give the engine one cycle taken for two).
    // A cycle of the quantum at 44.1 kHz, in the 48 kHz frames of a stream not yet at the new
    // rate, and the resampler's few frames of slack (set before the flags are cleared: a cycle
    // between the two would judge by the bare rule).
    log.cycleBound = heard.cycleBound = UInt32(std::ceil(startFrames * 48000.0 / 44100.0)) + 16;
    log.cycleRepeated = heard.cycleRepeated = false;
    const int rateCalls = rates.calls.load();
    ASSERT_TRUE(setting("clock.allowed-rates", "[ 44100 48000 ]"));
    ASSERT_TRUE(setting("clock.force-rate", "44100"));
    EXPECT_TRUE(eventually([&] { return pwValue<Float64>(sink_, kAudioDevicePropertyNominalSampleRate) == 44100.0; }))
        << pwValue<Float64>(sink_, kAudioDevicePropertyNominalSampleRate);
    // The listeners hear it on their own thread, after the value reads new.
    EXPECT_TRUE(eventually([&] { return rates.calls.load() > rateCalls; })) << rates.calls.load();
    ASSERT_TRUE(setting("clock.force-rate", "48000"));
    EXPECT_TRUE(eventually([&] { return pwValue<Float64>(sink_, kAudioDevicePropertyNominalSampleRate) == 48000.0; }));
    const uint64_t cyclesAt48k = log.cycles.load();
    EXPECT_TRUE(eventually([&] { return log.cycles.load() > cyclesAt48k + 10; }));
    EXPECT_FALSE(log.cycleRepeated);
    EXPECT_FALSE(heard.cycleRepeated);

    ASSERT_EQ(AudioDeviceStop(sink_, id), 0);
    EXPECT_EQ(AudioDeviceDestroyIOProcID(sink_, id), 0);
    ASSERT_EQ(AudioDeviceStop(source_, inputID), 0);
    EXPECT_EQ(AudioDeviceDestroyIOProcID(source_, inputID), 0);
    AudioObjectRemovePropertyListener(sink_, &sizeAddr, &ListenerLog::proc, &sizes);
    AudioObjectRemovePropertyListener(sink_, &rateAddr, &ListenerLog::proc, &rates);
}

// The judgements the PipeWire tests make of a recording: a dropped graph cycle or two (1024
// frames of silence) must not move them, while a wrong level, a wrong frequency or silence must.
TEST(PipeWireTestJudgement, BlockMediansIgnoreDroppedCyclesButNotAWrongTone) {
    struct Case {
        const char* what;
        double amplitude, frequency;
        std::vector<size_t> droppedAt;  // first frames of 1024-frame dropouts
    };
    const double rate = 48000;
    for (const Case& c : {Case{"clean", 0.5, 1000, {}},
                          Case{"two dropped cycles", 0.5, 1000, {10000, 30000}},
                          Case{"three dropped cycles", 0.25, 440, {5000, 21000, 40000}},
                          Case{"wrong level", 0.35, 1000, {10000}},
                          Case{"wrong frequency", 0.5, 1100, {10000}},
                          Case{"silence", 0, 1000, {}}}) {
        std::vector<float> samples(static_cast<size_t>(rate));  // 1 s: ten blocks
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = float(c.amplitude * std::sin(2 * M_PI * c.frequency * double(i) / rate));
        for (size_t at : c.droppedAt) std::fill_n(samples.begin() + ptrdiff_t(at), 1024, 0.0f);
        const double rmsDb = c.amplitude > 0 ? 20 * std::log10(c.amplitude / std::sqrt(2.0)) : -200;
        EXPECT_NEAR(tools::steadyRmsDb(samples, rate), rmsDb, 0.05) << c.what;
        EXPECT_NEAR(tools::steadyToneDb(samples, rate, c.frequency), rmsDb, 0.05) << c.what;
        EXPECT_NEAR(tools::steadyFrequency(samples, rate), c.amplitude > 0 ? c.frequency : 0, 1.0) << c.what;
        // Interleaved stereo, the right channel judged.
        std::vector<float> stereo(samples.size() * 2);
        for (size_t i = 0; i < samples.size(); ++i) stereo[2 * i + 1] = samples[i];
        EXPECT_NEAR(tools::steadyToneDb(std::vector<float>(stereo.begin() + 1, stereo.end()), rate, c.frequency, 2),
                    rmsDb, 0.05) << c.what;
    }
    // Shorter than one block: nothing to judge, which reads as silence.
    EXPECT_EQ(tools::steadyRmsDb(std::vector<float>(100, 0.5f), rate), -200);
}

// A player into the session's source whose every stallEvery-th cycle takes a quarter more than one of
// the graph's cycles, as a program upstream that woke late: the source, and every path through
// it, misses a cycle now and then. Its own connection, stream and data thread.
class StallingPlayer {
public:
    explicit StallingPlayer(int stallEvery) : stallEvery_(stallEvery) {
        pw_init(nullptr, nullptr);
        loop_ = pw_thread_loop_new("tessaro-test-staller", nullptr);
        static const pw_stream_events events = [] {
            pw_stream_events e{};
            e.version = PW_VERSION_STREAM_EVENTS;
            e.process = &StallingPlayer::process;
            return e;
        }();
        stream_ = pw_stream_new_simple(pw_thread_loop_get_loop(loop_), kName,
                                       pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Playback",
                                                         PW_KEY_NODE_NAME, kName, PW_KEY_NODE_AUTOCONNECT, "false",
                                                         nullptr),
                                       &events, this);
        uint8_t buffer[512];
        spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
        spa_audio_info_raw info{};
        info.format = SPA_AUDIO_FORMAT_F32;
        info.rate = 48000;
        info.channels = 2;
        info.position[0] = SPA_AUDIO_CHANNEL_FL;
        info.position[1] = SPA_AUDIO_CHANNEL_FR;
        const spa_pod* params[1] = {spa_format_audio_raw_build(&b, SPA_PARAM_EnumFormat, &info)};
        pw_stream_connect(stream_, PW_DIRECTION_OUTPUT, PW_ID_ANY,
                          pw_stream_flags(PW_STREAM_FLAG_MAP_BUFFERS | PW_STREAM_FLAG_RT_PROCESS), params, 1);
        pw_thread_loop_start(loop_);
    }
    ~StallingPlayer() {
        pw_thread_loop_lock(loop_);
        pw_stream_destroy(stream_);
        pw_thread_loop_unlock(loop_);
        pw_thread_loop_stop(loop_);
        pw_thread_loop_destroy(loop_);
    }
    static constexpr const char* kName = "tessaro_test_staller";
    std::atomic<int> stalls{0};

private:
    static void process(void* data) {
        auto* self = static_cast<StallingPlayer*>(data);
        pw_buffer* b = pw_stream_dequeue_buffer(self->stream_);
        if (b == nullptr) return;
        spa_data& d = b->buffer->datas[0];
        uint32_t frames = d.maxsize / 8;
        if (b->requested) frames = std::min<uint32_t>(frames, uint32_t(b->requested));
        std::fill_n(static_cast<float*>(d.data), frames * 2, 0.25f);
        d.chunk->offset = 0;
        d.chunk->stride = 8;
        d.chunk->size = frames * 8;
        if (++self->cycles_ % self->stallEvery_ == 0) {
            std::this_thread::sleep_for(std::chrono::microseconds(frames * 1250000ull / 48000));
            self->stalls.fetch_add(1);
        }
        pw_stream_queue_buffer(self->stream_, b);
    }

    int stallEvery_;
    int cycles_ = 0;
    pw_thread_loop* loop_ = nullptr;
    pw_stream* stream_ = nullptr;
};

// The outputs run after the input of their cycle: one that ran with no input cycle since its own
// cycle before played that cycle without the input's audio.
struct OrderLog {
    std::atomic<bool> inputRan{false};
    std::atomic<int> outputs{0}, ahead{0};
    static OSStatus inputProc(AudioObjectID, const AudioTimeStamp*, const AudioBufferList*, const AudioTimeStamp*,
                              AudioBufferList*, const AudioTimeStamp*, void* data) {
        static_cast<OrderLog*>(data)->inputRan = true;
        return 0;
    }
    static OSStatus outputProc(AudioObjectID, const AudioTimeStamp*, const AudioBufferList*, const AudioTimeStamp*,
                               AudioBufferList* out, const AudioTimeStamp*, void* data) {
        auto* self = static_cast<OrderLog*>(data);
        for (UInt32 i = 0; i < out->mNumberBuffers; ++i) std::memset(out->mBuffers[i].mData, 0, out->mBuffers[i].mDataByteSize);
        if (!self->inputRan.exchange(false)) self->ahead.fetch_add(1);
        self->outputs.fetch_add(1);
        return 0;
    }
};

// A cycle a node upstream of the input lost is lost for every path through it, the program's as
// PipeWire's own loopback's. The input runs again in the next cycle: the outputs wait for it
// there instead of being run ahead of it by the clock stream, which made that next cycle a second
// lost one (at a small quantum, about half as many breaks again as the loopback's).
TEST_F(PipeWireLayerTest, OutputsWaitForAnInputThatMissedACycle) {
    struct Restore {
        ~Restore() { tools::run({"pw-metadata", "-n", "settings", "0", "clock.force-quantum", "0"}); }
    } restore;
    ASSERT_TRUE(tools::run({"pw-metadata", "-n", "settings", "0", "clock.force-quantum", "256"}));
    OrderLog log;
    AudioDeviceIOProcID id = nullptr, inputID = nullptr;
    ASSERT_EQ(AudioDeviceCreateIOProcID(source_, &OrderLog::inputProc, &log, &inputID), 0);
    ASSERT_EQ(AudioDeviceCreateIOProcID(sink_, &OrderLog::outputProc, &log, &id), 0);
    ASSERT_EQ(AudioDeviceStart(source_, inputID), 0);
    ASSERT_EQ(AudioDeviceStart(sink_, id), 0);
    StallingPlayer player(40);
    ASSERT_TRUE(tools::linkPorts(StallingPlayer::kName, "output_", "tessaro_test_source", "input_"));
    ASSERT_TRUE(eventually([&] { return pwValue<UInt32>(sink_, kAudioDevicePropertyBufferFrameSize) == 256u; }));
    std::this_thread::sleep_for(500ms);
    const int stallsBefore = player.stalls.load();
    log.ahead = 0;
    log.outputs = 0;
    std::this_thread::sleep_for(3s);
    const int stalls = player.stalls.load() - stallsBefore;
    const int ahead = log.ahead.load();
    std::printf("%d stalls upstream, %d of %d output cycles ran ahead of their input\n", stalls, ahead,
                log.outputs.load());
    EXPECT_GE(stalls, 5);
    EXPECT_GT(log.outputs.load(), 200);
    // A thread woken late may miss two cycles in a row now and then, where the clock rightly runs
    // the outputs; run ahead after every stall, they did so about once per stall.
    EXPECT_LE(ahead, stalls / 4);
    ASSERT_EQ(AudioDeviceStop(sink_, id), 0);
    ASSERT_EQ(AudioDeviceStop(source_, inputID), 0);
    EXPECT_EQ(AudioDeviceDestroyIOProcID(sink_, id), 0);
    EXPECT_EQ(AudioDeviceDestroyIOProcID(source_, inputID), 0);
}

// How long a daemon's restart may take to show in the layer: long enough for a machine loaded
// several times over its cores, so that only devices that never leave or never return fail.
constexpr auto kRestartShowsWithin = 60s;

// "Restart pipewire": while the daemon is gone its devices leave the list (listeners hear it);
// once pipewire and wireplumber are back the devices and the defaults return by themselves, and
// a device whose output proc ran is the same device again, its stream playing on the sink.
TEST_F(PipeWireLayerTest, ADaemonRestartTakesTheDevicesAwayAndBringsThemBack) {
    ListenerLog devices;
    const auto devicesAddr = pwAddress(kAudioHardwarePropertyDevices);
    ASSERT_EQ(AudioObjectAddPropertyListener(kAudioObjectSystemObject, &devicesAddr, &ListenerLog::proc, &devices), 0);
    CycleLog log;
    log.playTone = true;
    AudioDeviceIOProcID id = nullptr;
    ASSERT_EQ(AudioDeviceCreateIOProcID(sink_, &CycleLog::outputProc, &log, &id), 0);
    ASSERT_EQ(AudioDeviceStart(sink_, id), 0);
    ASSERT_TRUE(eventually([&] { return log.cycles.load() > 5; }));
    const char* script = std::getenv("TESSARO_PIPEWIRE_SESSION_SCRIPT");
    const char* session = std::getenv("TESSARO_PIPEWIRE_SESSION");
    ASSERT_TRUE(script && session);
    // At once; and away for 3 s with the session manager back a second after the daemon and the
    // source made before the sink (the stream must not reach the session manager before its sink).
    const std::vector<std::vector<std::string>> outages{
        {}, {"--down", "3", "--manager-after", "1", "--source-first"}};
    for (size_t o = 0; o < outages.size(); ++o) {
        SCOPED_TRACE(o);
        std::vector<std::string> argv{"bash", script, "restart", session};
        argv.insert(argv.end(), outages[o].begin(), outages[o].end());
        // Not through run(): the daemons it starts would hold its output pipe open.
        tools::Child restart(argv);
        ASSERT_TRUE(restart.running());
        EXPECT_TRUE(
            eventually([] { return deviceWithUID("tessaro_test_sink") == kAudioObjectUnknown; }, kRestartShowsWithin));
        EXPECT_TRUE(eventually([&] { return devices.calls.load() >= 1; }));  // delivered on the notice thread
        ASSERT_EQ(restart.wait(), 0);
        const auto back = std::chrono::steady_clock::now();
        auto since = [&back] {
            return (long long)std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                                    back)
                .count();
        };
        const uint64_t cyclesAtBack = log.cycles.load();
        EXPECT_TRUE(eventually([&] { return log.cycles.load() > cyclesAtBack + 2; }, kRestartShowsWithin));
        std::printf("outage %zu: the output proc runs again %lld ms after the devices\n", o, since());
        EXPECT_TRUE(eventually(
            [this] {
                return deviceWithUID("tessaro_test_sink") == sink_ &&
                       deviceWithUID("tessaro_test_source") != kAudioObjectUnknown &&
                       pwValue<AudioObjectID>(kAudioObjectSystemObject, kAudioHardwarePropertyDefaultOutputDevice) ==
                           sink_;
            },
            kRestartShowsWithin));
        std::printf("outage %zu: devices and defaults back %lld ms after the devices\n", o, since());
        EXPECT_TRUE(sim::syncPipeWire());
        EXPECT_EQ(pwValue<UInt32>(sink_, kAudioDevicePropertyDeviceIsRunning), 1u);

        // What the sink plays now: the proc's 1 kHz at -9 dBFS RMS, as before the restart.
        const auto recording = folder_ / ("after-restart-" + std::to_string(o) + ".wav");
        auto recorder = tools::recordFrom(recording, "tessaro_test_sink", "monitor_", "tessaro_test_recorder");
        ASSERT_TRUE(recorder);
        std::this_thread::sleep_for(2s);
        recorder->stop();
        const auto tone = tools::measureSteady(recording, 0.5, 1.0);
        ASSERT_TRUE(tone);
        EXPECT_NEAR(tone->frequency, 1000, 20);
        EXPECT_NEAR(tone->rmsDb, 20 * std::log10(0.5 / std::sqrt(2.0)), 1.0);
    }
    ASSERT_EQ(AudioDeviceStop(sink_, id), 0);
    EXPECT_EQ(AudioDeviceDestroyIOProcID(sink_, id), 0);
    AudioObjectRemovePropertyListener(kAudioObjectSystemObject, &devicesAddr, &ListenerLog::proc, &devices);
}

// The backend alone, for what the layer does not show: an observer that ignores the daemon.
struct QuietObserver : CoreAudioInternal::PipeWireBackend::Observer {
    void nodeAdded(const CoreAudioInternal::PipeWireNode&) override {}
    void nodeRemoved(uint32_t) override {}
    void defaultsChanged(const std::string&, const std::string&) override {}
    void graphChanged(const CoreAudioInternal::PipeWireGraph&) override {}
};

class PipeWireBackendAlone : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tools::inPrivateSession()) << "runs only inside scripts/pipewire-session.sh";
        std::string error;
        backend_ = CoreAudioInternal::PipeWireBackend::connect(&observer_, &error);
        ASSERT_TRUE(backend_) << error;
    }
    // A stream's process callback that plays and reads nothing.
    static void ignoreCycle(void*, const CoreAudioInternal::PipeWireCycle&) {}

    QuietObserver observer_;
    std::unique_ptr<CoreAudioInternal::PipeWireBackend> backend_;  // goes before its observer
};

// A sync that gives up while the event thread is busy leaves its marker job queued; the job runs
// later, long after the waiting frame is gone (the address sanitizer's build shows a job that
// still reaches into it), and a later sync answers again.
TEST_F(PipeWireBackendAlone, ASyncThatTimesOutLeavesNothingOfItsFrameToItsJob) {
    for (int round = 0; round < 3; ++round) {
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        std::promise<void> busy;
        backend_->post([released, &busy] {
            busy.set_value();
            released.wait();
        });
        busy.get_future().wait();
        EXPECT_FALSE(backend_->sync(100)) << "the event thread is busy: the wait times out";
        // Another frame over the one the sync left, then the job runs.
        std::vector<char> scribble(4096, char(0x5a));
        EXPECT_EQ(scribble[100], char(0x5a));
        release.set_value();
        EXPECT_TRUE(backend_->sync(10000));
    }
}

// A stream whose pw_stream_connect is refused is no input: the outputs of a cycle go on waiting
// only for the inputs that run (the count of a refused one went below zero for good, so that every
// output then ran before the inputs of its cycle and played them a cycle late).
TEST_F(PipeWireBackendAlone, ARefusedInputStreamIsNotCounted) {
    EXPECT_EQ(backend_->inputStreamsCounted(), 0);
    CoreAudioInternal::PipeWireBackend::failNextStreamConnects(1);
    EXPECT_EQ(backend_->openStream("tessaro_test_source", true, 2, 48000.0, 256, ignoreCycle, nullptr), nullptr);
    EXPECT_EQ(backend_->inputStreamsCounted(), 0);
    auto first = backend_->openStream("tessaro_test_source", true, 2, 48000.0, 256, ignoreCycle, nullptr);
    ASSERT_TRUE(first);
    auto second = backend_->openStream("tessaro_test_source", true, 2, 48000.0, 256, ignoreCycle, nullptr);
    ASSERT_TRUE(second);
    EXPECT_EQ(backend_->inputStreamsCounted(), 2);
    first.reset();
    EXPECT_EQ(backend_->inputStreamsCounted(), 1);
    second.reset();
    EXPECT_EQ(backend_->inputStreamsCounted(), 0);
}

// A device that leaves takes the node of the stream to it along at once, ended by the backend
// itself before its owner closes the stream (this owner never does) and before the session
// manager would (stopped here), and with it the node's own connection: a node the session
// manager ends leaves the memory of its driver in its client's memory pool, where the daemon
// later mistakes it for new memory, so no later node may share that client. Both directions.
TEST_F(PipeWireBackendAlone, AStreamWhoseDeviceLeavesEndsItsNodeItself) {
    const auto linkedTo = [](const std::string& node) {
        const auto links = tools::run({"pw-link", "-l"});
        return links && links->find(node) != std::string::npos && links->find("tessaro.") != std::string::npos;
    };
    // pw-link reads the registry alone (pw-dump would bind the metadata the stopped session
    // manager owns, and wait).
    const auto streamPorts = [](bool input) {
        const auto ports = tools::run({"pw-link", "-o", "-i"});
        return ports && ports->find(input ? "tessaro.input:" : "tessaro.output:") != std::string::npos;
    };
    // This process's clients of the daemon: a device stream's node has one of its own.
    const auto clients = [] {
        const auto listing = tools::run({"pw-cli", "ls", "Client"});
        const std::string pid = "pipewire.sec.pid = \"" + std::to_string(getpid()) + "\"";
        size_t count = 0;
        for (size_t at = listing ? listing->find(pid) : std::string::npos; at != std::string::npos;
             at = listing->find(pid, at + 1))
            ++count;
        return count;
    };
    const size_t before = clients();
    for (const char* mediaClass : {"Audio/Sink", "Audio/Source/Virtual"}) {
        SCOPED_TRACE(mediaClass);
        const bool input = std::string(mediaClass) != "Audio/Sink";
        const std::string name = input ? "tessaro_leaving_source" : "tessaro_leaving_sink";
        tools::Child device({"pw-cli", "-m", "create-node", "adapter",
                             "{ factory.name = support.null-audio-sink node.name = " + name + " media.class = " +
                                 mediaClass + " audio.position = [ FL FR ] }"});
        ASSERT_TRUE(device.running());
        ASSERT_TRUE(tools::waitForOutput({"pw-cli", "ls", "Node"}, name));
        auto stream = backend_->openStream(name, input, 2, 48000.0, 256, ignoreCycle, nullptr);
        ASSERT_TRUE(stream);
        ASSERT_TRUE(eventually([&] { return linkedTo(name); }));
        ASSERT_TRUE(streamPorts(input));
        EXPECT_EQ(clients(), before + 1) << "the stream's node is not on a connection of its own";

        StoppedSessionManager manager;
        ASSERT_TRUE(manager.stopped());
        device.stop();  // its node goes with the client that made it
        EXPECT_TRUE(eventually([&] { return !streamPorts(input); })) << "the stream's node outlives its device";
        manager.resume();  // pw-cli waits for it
        // What the daemon may keep of the node's memory goes with its connection.
        EXPECT_EQ(clients(), before) << "the node's connection outlives it";
        stream.reset();
        EXPECT_TRUE(backend_->sync(10000));
    }
    EXPECT_EQ(clients(), before);
}

// The daemon stays away longer than the owner of an IO proc waits: the owner stops and destroys
// its proc while the device waits for its node, and the device comes back with nothing of it
// (no stale proc refusing the owner's next one); a new proc of the same function runs on it.
TEST_F(PipeWireLayerTest, AProcEndedWhileItsDeviceAwaitsTheDaemonIsGoneWhenItReturns) {
    const char* script = std::getenv("TESSARO_PIPEWIRE_SESSION_SCRIPT");
    const char* session = std::getenv("TESSARO_PIPEWIRE_SESSION");
    ASSERT_TRUE(script && session);
    CycleLog log;
    AudioDeviceIOProcID id = nullptr;
    ASSERT_EQ(AudioDeviceCreateIOProcID(sink_, &CycleLog::outputProc, &log, &id), 0);
    ASSERT_EQ(AudioDeviceStart(sink_, id), 0);
    ASSERT_TRUE(eventually([&] { return log.cycles.load() > 5; }));
    // Both daemons down for 2 s, the session manager back a second after the daemon.
    tools::Child restart({"bash", script, "restart", session, "--down", "2", "--manager-after", "1"});
    ASSERT_TRUE(restart.running());
    ASSERT_TRUE(
        eventually([] { return deviceWithUID("tessaro_test_sink") == kAudioObjectUnknown; }, kRestartShowsWithin));
    EXPECT_EQ(AudioDeviceStop(sink_, id), 0) << "a stop reaches the device that awaits its node";
    EXPECT_EQ(AudioDeviceDestroyIOProcID(sink_, id), 0);
    ASSERT_EQ(restart.wait(), 0);
    ASSERT_TRUE(eventually([this] { return deviceWithUID("tessaro_test_sink") == sink_; }, kRestartShowsWithin))
        << "the same device returns with its node";
    EXPECT_EQ(pwValue<UInt32>(sink_, kAudioDevicePropertyDeviceIsRunning), 0u) << "nothing of the ended proc runs";
    const uint64_t before = log.cycles.load();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(log.cycles.load(), before) << "the ended proc is not called again";
    // The same function again, as the owner's next unit makes it.
    ASSERT_EQ(AudioDeviceCreateIOProcID(sink_, &CycleLog::outputProc, &log, &id), 0);
    ASSERT_EQ(AudioDeviceStart(sink_, id), 0);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(eventually([&] { return log.cycles.load() > before + 5; }, kRestartShowsWithin));
    std::printf("a new proc runs %lld ms after its start\n",
                (long long)std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
                    .count());
    EXPECT_EQ(AudioDeviceStop(sink_, id), 0);
    EXPECT_EQ(AudioDeviceDestroyIOProcID(sink_, id), 0);
}

// A start and a stop of the stopped microphone's proc on two threads at once: whichever comes
// last decides, and a device left stopped keeps no stream open on its source (it would never
// idle).
TEST_F(PipeWireLayerTest, AStartMeetingAStopLeavesAStoppedDeviceWithoutStreams) {
    CycleLog log;
    AudioDeviceIOProcID id = nullptr;
    ASSERT_EQ(AudioDeviceCreateIOProcID(source_, &CycleLog::inputProc, &log, &id), 0);
    const auto streamOpen = [] {
        const auto nodes = tools::run({"pw-cli", "ls", "Node"});
        return nodes && nodes->find("node.name = \"tessaro.input\"") != std::string::npos;
    };
    int stoppedRounds = 0;
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        std::atomic<int> ready{0};
        const auto together = [&ready] {
            ready.fetch_add(1);
            while (ready.load() < 2) std::this_thread::yield();
        };
        std::thread stopper([&] {
            together();
            AudioDeviceStop(source_, id);
        });
        together();
        AudioDeviceStart(source_, id);
        stopper.join();
        ASSERT_TRUE(sim::syncPipeWire());
        if (pwValue<UInt32>(source_, kAudioDevicePropertyDeviceIsRunning) == 0) {
            ++stoppedRounds;
            EXPECT_FALSE(streamOpen()) << "streams open on a stopped device";
        }
        ASSERT_EQ(AudioDeviceStop(source_, id), 0);
    }
    std::printf("%d of 40 rounds ended stopped\n", stoppedRounds);
    EXPECT_EQ(AudioDeviceDestroyIOProcID(source_, id), 0);
    ASSERT_TRUE(sim::syncPipeWire());
    EXPECT_FALSE(streamOpen());
}

}  // namespace
