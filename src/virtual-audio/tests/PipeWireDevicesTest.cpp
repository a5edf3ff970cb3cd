// The driver's devices as PipeWire nodes, against the private session of
// scripts/pipewire-session.sh (CTest starts and stops it around this program): what the daemon
// lists, what a recording program hears, what the node cycles cost, and one set per daemon.
#include "core-audio/AudioHardware.h"
#include "core-audio/PipeWireBackend.h"
#include "core-audio/PipeWireVirtualDevices.h"
#include "core-audio/PlugInHost.h"
#include "core-audio/Simulation.h"
#include "core-audio/tests/PipeWireTestTools.h"
#include "portable-core/tests/AllocationCounter.h"
#include "portable-core/tests/LockCounter.h"
#include "portable-core/tests/SourceTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <sched.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

namespace sim = CoreAudioSimulation;
namespace tools = PipeWireTestTools;
using namespace std::chrono_literals;

AudioObjectID hostedDeviceForUID(const char* text) {
    CFStringRef uid = CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8);
    AudioObjectID id = 0;
    UInt32 size = sizeof id;
    const AudioObjectPropertyAddress addr{kAudioHardwarePropertyTranslateUIDToDevice, kAudioObjectPropertyScopeGlobal,
                                          kAudioObjectPropertyElementMain};
    AudioObjectGetPropertyData(kAudioObjectSystemObject, &addr, sizeof uid, &uid, &size, &id);
    CFRelease(uid);
    return id;
}

// What `pw-cli ls Node` says of the node with that node.name (empty when there is none).
std::string nodeListing(const std::string& name) {
    const auto out = tools::run({"pw-cli", "ls", "Node"});
    if (!out) return {};
    const std::string key = "node.name = \"" + name + "\"";
    size_t at = out->find(key);
    if (at == std::string::npos) return {};
    const size_t begin = out->rfind("\tid ", at);
    const size_t end = out->find("\tid ", at);
    return out->substr(begin == std::string::npos ? 0 : begin, end == std::string::npos ? std::string::npos : end - begin);
}

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = 10s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(50ms);
    }
    return condition();
}

// Where the player's cycles ran: the scheduling policy of their thread, and whether the device's
// time answered (a render cycle asks for it, as the mixes' do).
struct PlayerLog {
    std::atomic<int> policy{-1};
    std::atomic<bool> timeAnswered{true};
    std::atomic<uint64_t> cycles{0};
};

// A 1 kHz sine of amplitude 0.5 on the driver's clock (96 kHz), as the stream mix would play it.
OSStatus playSine(AudioObjectID device, const AudioTimeStamp*, const AudioBufferList*, const AudioTimeStamp*,
                  AudioBufferList* out, const AudioTimeStamp* outTime, void* data) {
    if (data != nullptr) {
        auto* log = static_cast<PlayerLog*>(data);
        log->policy = sched_getscheduler(0) & ~SCHED_RESET_ON_FORK;
        AudioTimeStamp now{};
        if (AudioDeviceGetCurrentTime(device, &now) != 0) log->timeAnswered = false;
        log->cycles.fetch_add(1);
    }
    auto& b = out->mBuffers[0];
    auto* f = static_cast<float*>(b.mData);
    for (UInt32 i = 0; i < b.mDataByteSize / 8; ++i) {
        const float v = float(0.5 * std::sin(2 * M_PI * 1000.0 * (outTime->mSampleTime + i) / 96000.0));
        f[2 * i] = f[2 * i + 1] = v;
    }
    return 0;
}

// A render cycle on PipeWire's data thread asks for its device's time, which takes the audio
// layer's lock, as the mixes' render callbacks do. Publishing the nodes meanwhile must not hold
// that lock while it waits for the data thread.
OSStatus askTheTime(AudioObjectID device, const AudioTimeStamp*, const AudioBufferList*, const AudioTimeStamp*,
                    AudioBufferList* out, const AudioTimeStamp*, void* cycles) {
    AudioTimeStamp now{};
    AudioDeviceGetCurrentTime(device, &now);
    for (UInt32 b = 0; b < out->mNumberBuffers; ++b)
        std::fill_n(static_cast<char*>(out->mBuffers[b].mData), out->mBuffers[b].mDataByteSize, 0);
    static_cast<std::atomic<int>*>(cycles)->fetch_add(1);
    return 0;
}

// A mix on the session's default sink (askTheTime), started and past its first cycles.
void startOnTheDefaultSink(std::atomic<int>& cycles, AudioObjectID& sink, AudioDeviceIOProcID& proc) {
    UInt32 size = sizeof sink;
    const AudioObjectPropertyAddress defaultOutput{kAudioHardwarePropertyDefaultOutputDevice,
                                                   kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain};
    ASSERT_EQ(AudioObjectGetPropertyData(kAudioObjectSystemObject, &defaultOutput, 0, nullptr, &size, &sink), 0);
    ASSERT_NE(sink, kAudioObjectUnknown);
    ASSERT_EQ(AudioDeviceCreateIOProcID(sink, askTheTime, &cycles, &proc), 0);
    ASSERT_EQ(AudioDeviceStart(sink, proc), 0);
    ASSERT_TRUE(eventually([&] { return cycles.load() > 10; }));
}

void countThisCycle() {
    AllocationCounting::countOnThisThread(true);
    LockCounting::countOnThisThread(true);
}

class VirtualDevicesOnPipeWireTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tools::inPrivateSession()) << "runs only inside scripts/pipewire-session.sh";
        folder_ = std::filesystem::temp_directory_path() /
                  ("tessaro-virtual-pipewire-" + std::to_string(getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder_);
        sim::reset();
        std::string error;
        ASSERT_TRUE(sim::usePipeWire(&error)) << error;
        ASSERT_TRUE(sim::hostDriver(PathFromProgram(TESSARO_VIRTUAL_AUDIO_MODULE), (folder_ / "driver").string(), &error)) << error;
        sim::actAsProcess(getpid(), "com.norvane.Tessaro");
    }
    // The stream mix's stand-in: playSine on the stream's out device, started (log may be null).
    void startPlayer(PlayerLog* log) {
        out_ = hostedDeviceForUID("NorvaneTessaroStreamOut");
        ASSERT_NE(out_, kAudioObjectUnknown);
        ASSERT_EQ(AudioDeviceCreateIOProcID(out_, &playSine, log, &proc_), 0);
        ASSERT_EQ(AudioDeviceStart(out_, proc_), 0);
    }
    void TearDown() override {
        sim::reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    std::filesystem::path folder_;
    AudioObjectID out_ = kAudioObjectUnknown;
    AudioDeviceIOProcID proc_ = nullptr;
};

TEST_F(VirtualDevicesOnPipeWireTest, TheInDevicesBecomeSourcesNamedAsTheDriverNamesThemAndLeaveWithTheLayer) {
    std::string error;
    ASSERT_TRUE(sim::publishVirtualDevicesOnPipeWire(&error)) << error;
    EXPECT_EQ(sim::virtualDevicesOnPipeWire(),
              (std::vector<std::string>{"NorvaneTessaroStreamIn", "NorvaneTessaroMicrophoneFXIn"}));
    struct Expected {
        const char* uid;
        const char* name;
    };
    for (const Expected& e : {Expected{"NorvaneTessaroStreamIn", "Tessaro Stream"},
                              Expected{"NorvaneTessaroMicrophoneFXIn", "Tessaro MicrophoneFX"}}) {
        ASSERT_TRUE(eventually([&] { return !nodeListing(e.uid).empty(); })) << e.uid;
        const std::string node = nodeListing(e.uid);
        EXPECT_NE(node.find("media.class = \"Audio/Source\""), std::string::npos) << node;
        // Never suspended by the session manager, whose timer could outlive the node at a quit.
        const auto info = tools::run({"pw-cli", "info", e.uid});
        ASSERT_TRUE(info);
        EXPECT_NE(info->find("session.suspend-timeout-seconds = \"0\""), std::string::npos) << *info;
        EXPECT_NE(node.find(std::string("node.description = \"") + e.name + "\""), std::string::npos) << node;
    }
    // The Out sides stay the program's: no node, and the program's own nodes are no devices of
    // the system for it (it sees the driver's Out devices only).
    EXPECT_TRUE(nodeListing("NorvaneTessaroStreamOut").empty());
    EXPECT_TRUE(nodeListing("NorvaneTessaroMicrophoneFXOut").empty());
    ASSERT_TRUE(sim::syncPipeWire());
    EXPECT_NE(hostedDeviceForUID("NorvaneTessaroStreamOut"), kAudioObjectUnknown);
    EXPECT_EQ(hostedDeviceForUID("NorvaneTessaroStreamIn"), kAudioObjectUnknown);

    // PipeWire converts for a program that asks for another format: 48 kHz mono.
    const auto mono = folder_ / "mono.wav";
    {
        tools::Child recorder({"pw-record", "-P", "{ node.name = \"tessaro_test_mono\" node.autoconnect = false }",
                               "--format", "s16", "--rate", "48000", "--channels", "1", mono.string()});
        ASSERT_TRUE(recorder.running());
        ASSERT_TRUE(tools::waitForOutput({"pw-link", "-i"}, "tessaro_test_mono:input_MONO"));
        ASSERT_TRUE(tools::run({"pw-link", "NorvaneTessaroMicrophoneFXIn:capture_FL", "tessaro_test_mono:input_MONO"}));
        std::this_thread::sleep_for(1s);
        recorder.stop();
    }
    const auto silent = tools::measure(mono, 0.2, 0.5);
    ASSERT_TRUE(silent);
    EXPECT_LT(silent->peak, 1e-4);  // nothing plays into MicrophoneFX Out: its In side is silent

    sim::reset();
    EXPECT_TRUE(eventually([] { return nodeListing("NorvaneTessaroStreamIn").empty(); }));
    EXPECT_TRUE(nodeListing("NorvaneTessaroMicrophoneFXIn").empty());
}

TEST_F(VirtualDevicesOnPipeWireTest, WhatThePlayerWritesIntoTheOutDeviceIsRecordedFromTheSourceWithoutAllocating) {
    std::string error;
    ASSERT_TRUE(sim::publishVirtualDevicesOnPipeWire(&error, countThisCycle)) << error;
    PlayerLog player;
    ASSERT_NO_FATAL_FAILURE(startPlayer(&player));
    const auto recording = folder_ / "stream.wav";
    AllocationCounting::resetTotal();
    LockCounting::resetTotal();
    auto recorder = tools::recordFrom(recording, "NorvaneTessaroStreamIn", "capture_", "tessaro_test_recorder");
    ASSERT_TRUE(recorder);
    std::this_thread::sleep_for(2s);
    recorder->stop();
    // The graph pulled the player's cycles on PipeWire's real-time thread.
    EXPECT_TRUE(player.policy == SCHED_FIFO || player.policy == SCHED_RR) << player.policy;
    EXPECT_TRUE(player.timeAnswered);
    EXPECT_EQ(AllocationCounting::total(), 0);
    if (LockCounting::available()) {
        // The driver's IO operations take its own state and ring locks; on the graph's thread,
        // which runs every IO cycle of the driver, nobody else holds them.
        EXPECT_EQ(LockCounting::waited(), 0);
    }
    ASSERT_EQ(AudioDeviceStop(out_, proc_), 0);
    AudioDeviceDestroyIOProcID(out_, proc_);

    // The driver's loop-back at 96 kHz, converted by PipeWire to the recorder's 48 kHz.
    for (int channel : {1, 2}) {
        const auto tone = tools::measureSteady(recording, 0.5, 1.0, channel);
        ASSERT_TRUE(tone);
        EXPECT_NEAR(tone->frequency, 1000, 20) << channel;
        EXPECT_NEAR(tone->rmsDb, 20 * std::log10(0.5 / std::sqrt(2.0)), 1.0) << channel;
    }
}

// The graph's cycle drives the driver's IO at any quantum, also one changed while a program
// records: the stream mix's tone reaches the recorder whole at each of them.
TEST_F(VirtualDevicesOnPipeWireTest, TheStreamMixReachesTheRecorderAtAnyQuantum) {
    std::string error;
    ASSERT_TRUE(sim::publishVirtualDevicesOnPipeWire(&error)) << error;
    ASSERT_NO_FATAL_FAILURE(startPlayer(nullptr));
    auto setting = [](const char* key, const char* value) {
        return tools::run({"pw-metadata", "-n", "settings", "0", key, value}).has_value();
    };
    struct Restore {
        ~Restore() {
            tools::run({"pw-metadata", "-n", "settings", "0", "clock.force-quantum", "0"});
            tools::run({"pw-metadata", "-n", "settings", "0", "clock.max-quantum", "2048"});
        }
    } restore;
    ASSERT_TRUE(setting("clock.max-quantum", "8192"));
    // (Below 256 frames this session's daemon drops whole graph cycles for PipeWire's own
    // players as well: pw-play into pw-record at 64 frames keeps two thirds of the frames.)
    for (const char* quantum : {"256", "8192", "2048"}) {
        ASSERT_TRUE(setting("clock.force-quantum", quantum));
        const auto recording = folder_ / (std::string("stream-") + quantum + ".wav");
        auto recorder = tools::recordFrom(recording, "NorvaneTessaroStreamIn", "capture_", "tessaro_test_recorder");
        ASSERT_TRUE(recorder);
        std::this_thread::sleep_for(3500ms);
        recorder->stop();
        const auto tone = tools::measureSteady(recording, 0.8, 1.2);
        ASSERT_TRUE(tone) << quantum;
        EXPECT_NEAR(tone->frequency, 1000, 20) << quantum;
        EXPECT_NEAR(tone->rmsDb, 20 * std::log10(0.5 / std::sqrt(2.0)), 1.0) << quantum;
    }
    ASSERT_EQ(AudioDeviceStop(out_, proc_), 0);
    AudioDeviceDestroyIOProcID(out_, proc_);
}

// "Restart pipewire": while the daemon is gone the driver's cycles wait, as the devices' streams
// do (no ordinary thread runs them: a mix would run on without its inputs); once pipewire and
// wireplumber are back every node is published again, the graph runs the cycles on its
// real-time thread again (also of a client started meanwhile), and a recorder of the source hears
// the player as before.
TEST_F(VirtualDevicesOnPipeWireTest, TheNodesComeBackAfterADaemonRestart) {
    std::string error;
    ASSERT_TRUE(sim::publishVirtualDevicesOnPipeWire(&error)) << error;
    const auto names = sim::virtualDevicesOnPipeWire();
    ASSERT_FALSE(names.empty());
    PlayerLog player;
    ASSERT_NO_FATAL_FAILURE(startPlayer(&player));
    const char* script = std::getenv("TESSARO_PIPEWIRE_SESSION_SCRIPT");
    const char* session = std::getenv("TESSARO_PIPEWIRE_SESSION");
    ASSERT_TRUE(script && session);
    // Down for a while, as a restart on a busy machine may be: the poll below and the 300 ms
    // without cycles then fall inside the outage, however soon the daemons could come back.
    tools::Child restart({"bash", script, "restart", session, "--down", "3"});
    ASSERT_TRUE(restart.running());
    // The daemon is gone once the program's own connection says so.
    ASSERT_TRUE(eventually([] { return !sim::syncPipeWire(200); }));
    ASSERT_EQ(AudioDeviceStop(out_, proc_), 0);
    ASSERT_EQ(AudioDeviceStart(out_, proc_), 0);
    const uint64_t cyclesWhileGone = player.cycles.load();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(player.cycles.load(), cyclesWhileGone);
    ASSERT_EQ(restart.wait(), 0);
    const auto back = std::chrono::steady_clock::now();
    EXPECT_TRUE(eventually(
        [&] {
            return std::all_of(names.begin(), names.end(), [](const std::string& n) { return !nodeListing(n).empty(); });
        },
        5s));
    std::printf("the virtual devices' nodes back %lld ms after the daemons\n",
                (long long)std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - back)
                    .count());
    EXPECT_EQ(sim::virtualDevicesOnPipeWire(), names);

    const auto recording = folder_ / "after-restart.wav";
    player.policy = -1;
    auto recorder = tools::recordFrom(recording, "NorvaneTessaroStreamIn", "capture_", "tessaro_test_recorder");
    ASSERT_TRUE(recorder);
    std::this_thread::sleep_for(2s);
    recorder->stop();
    // The graph pulls the player's cycles again, on PipeWire's real-time thread.
    EXPECT_TRUE(player.policy == SCHED_FIFO || player.policy == SCHED_RR) << player.policy;
    ASSERT_EQ(AudioDeviceStop(out_, proc_), 0);
    AudioDeviceDestroyIOProcID(out_, proc_);
    const auto tone = tools::measureSteady(recording, 0.5, 1.0);
    ASSERT_TRUE(tone);
    EXPECT_NEAR(tone->frequency, 1000, 20);
    EXPECT_NEAR(tone->rmsDb, 20 * std::log10(0.5 / std::sqrt(2.0)), 1.0);
}

TEST_F(VirtualDevicesOnPipeWireTest, PublishingWhileAMixRendersOnPipeWireDoesNotStall) {
    AudioObjectID sink = 0;
    std::atomic<int> cycles{0};
    AudioDeviceIOProcID proc = nullptr;
    ASSERT_NO_FATAL_FAILURE(startOnTheDefaultSink(cycles, sink, proc));

    // A stall never ends: the watchdog reports it and ends the program rather than hang.
    struct Publish {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false, published = false;
        std::string error;
    };
    auto publish = std::make_shared<Publish>();
    std::thread([publish] {
        std::string error;
        const bool published = sim::publishVirtualDevicesOnPipeWire(&error);
        std::lock_guard<std::mutex> lock(publish->mutex);
        publish->published = published;
        publish->error = error;
        publish->finished = true;
        publish->done.notify_all();
    }).detach();
    {
        std::unique_lock<std::mutex> lock(publish->mutex);
        if (!publish->done.wait_for(lock, 30s, [&] { return publish->finished; })) {
            std::fprintf(stderr, "publishing the virtual devices stalled while a mix rendered on PipeWire\n");
            std::fflush(stderr);
            std::_Exit(1);
        }
        EXPECT_TRUE(publish->published) << publish->error;
    }
    const int before = cycles.load();
    EXPECT_TRUE(eventually([&] { return cycles.load() > before + 10; }));  // the mix goes on
    EXPECT_TRUE(eventually([] { return !nodeListing("NorvaneTessaroStreamIn").empty(); }));
    ASSERT_EQ(AudioDeviceStop(sink, proc), 0);
    AudioDeviceDestroyIOProcID(sink, proc);
}

// The node's state as the daemon reports it ("running", "idle", "suspended"); empty when unknown.
std::string nodeState(const std::string& name) {
    const auto info = tools::run({"pw-cli", "info", name});
    const std::string key = "state: \"";
    const size_t at = info ? info->find(key) : std::string::npos;
    if (at == std::string::npos) return {};
    const size_t begin = at + key.size();
    return info->substr(begin, info->find('"', begin) - begin);
}

// Whether the player's cycles (the driver's IO) stand still over a while.
bool playerStands(const PlayerLog& player) {
    const uint64_t before = player.cycles.load();
    std::this_thread::sleep_for(500ms);
    return player.cycles.load() == before;
}

// While a stream of the process runs on a device (the monitor mix on the sink), the sources are
// scheduled only while a program is linked to them: unrecorded they idle and the driver's IO
// stands still; a recorder that links starts them at once and hears the mix, a second one keeps
// them running when the first leaves, and once both have left they idle again.
TEST_F(VirtualDevicesOnPipeWireTest, TheSourcesRunOnlyWhileAProgramIsLinkedToThem) {
    std::string error;
    ASSERT_TRUE(sim::publishVirtualDevicesOnPipeWire(&error)) << error;
    PlayerLog player;
    ASSERT_NO_FATAL_FAILURE(startPlayer(&player));
    AudioObjectID sink = 0;
    std::atomic<int> sinkCycles{0};
    AudioDeviceIOProcID sinkProc = nullptr;
    ASSERT_NO_FATAL_FAILURE(startOnTheDefaultSink(sinkCycles, sink, sinkProc));

    const std::vector<std::string> sources{"NorvaneTessaroStreamIn", "NorvaneTessaroMicrophoneFXIn"};
    auto idle = [&] {  // known to the daemon, and neither runs
        return !nodeState(sources[0]).empty() &&
               std::none_of(sources.begin(), sources.end(), [](const std::string& n) { return nodeState(n) == "running"; });
    };
    ASSERT_TRUE(eventually(idle)) << nodeState(sources[0]);
    EXPECT_TRUE(playerStands(player));

    const auto first = folder_ / "first.wav", second = folder_ / "second.wav";
    auto recorder = tools::recordFrom(first, sources[0], "capture_", "tessaro_test_recorder");
    ASSERT_TRUE(recorder);
    EXPECT_TRUE(eventually([&] { return nodeState(sources[0]) == "running"; }));
    EXPECT_NE(nodeState(sources[1]), "running");
    auto another = tools::recordFrom(second, sources[0], "capture_", "tessaro_test_second_recorder");
    ASSERT_TRUE(another);
    std::this_thread::sleep_for(1500ms);
    recorder->stop();
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(nodeState(sources[0]), "running");
    another->stop();
    EXPECT_TRUE(eventually(idle)) << nodeState(sources[0]);
    EXPECT_TRUE(playerStands(player));
    EXPECT_GT(sinkCycles.load(), 0);
    ASSERT_EQ(AudioDeviceStop(sink, sinkProc), 0);
    AudioDeviceDestroyIOProcID(sink, sinkProc);
    ASSERT_EQ(AudioDeviceStop(out_, proc_), 0);
    AudioDeviceDestroyIOProcID(out_, proc_);

    // Each recorder heard the mix from its start; the second also after the first had left.
    for (const auto& [recording, start] : {std::pair{first, 0.1}, std::pair{second, 0.1}, std::pair{second, 2.0}}) {
        const auto tone = tools::measureSteady(recording, start, 1.0);
        ASSERT_TRUE(tone) << recording << " " << start;
        EXPECT_NEAR(tone->frequency, 1000, 20) << recording << " " << start;
        EXPECT_NEAR(tone->rmsDb, 20 * std::log10(0.5 / std::sqrt(2.0)), 1.0) << recording << " " << start;
    }
}

// A second program on the same daemon (another host, another connection) publishes nothing.
struct QuietObserver final : CoreAudioInternal::PipeWireBackend::Observer {
    void nodeAdded(const CoreAudioInternal::PipeWireNode&) override {}
    void nodeRemoved(uint32_t) override {}
    void defaultsChanged(const std::string&, const std::string&) override {}
    void graphChanged(const CoreAudioInternal::PipeWireGraph&) override {}
};

TEST_F(VirtualDevicesOnPipeWireTest, ASecondTessaroOnTheDaemonPublishesNoSecondSet) {
    std::string error;
    ASSERT_TRUE(sim::publishVirtualDevicesOnPipeWire(&error)) << error;
    ASSERT_TRUE(eventually([] { return !nodeListing("NorvaneTessaroMicrophoneFXIn").empty(); }));

    QuietObserver observer;
    auto backend = CoreAudioInternal::PipeWireBackend::connect(&observer, &error);
    ASSERT_TRUE(backend) << error;
    auto host = PlugInHost::load(PathFromProgram(TESSARO_VIRTUAL_AUDIO_MODULE), (folder_ / "second").string(), &error);
    ASSERT_TRUE(host) << error;
    ASSERT_EQ(host->start(), 0);
    error.clear();
    EXPECT_FALSE(CoreAudioInternal::PipeWireVirtualDevices::prepare(*host, *backend, {}, &error));
    EXPECT_NE(error.find("another Tessaro"), std::string::npos) << error;
    const auto all = tools::run({"pw-cli", "ls", "Node"});
    ASSERT_TRUE(all);
    size_t count = 0;
    for (size_t at = all->find("\"NorvaneTessaroStreamIn\""); at != std::string::npos;
         at = all->find("\"NorvaneTessaroStreamIn\"", at + 1))
        ++count;
    EXPECT_EQ(count, 1u);
}

// Work handed to PipeWire's data thread has run when the call returns, also while another
// thread connects and removes nodes (connecting a node waits for the data thread as well).
void playSilence(void*, const CoreAudioInternal::PipeWireCycle& cycle) {
    std::fill_n(cycle.frames, size_t(cycle.frameCount) * cycle.channels, 0.0f);
}

TEST(PipeWireDataThreadTest, InvokedWorkHasRunWhenTheCallReturnsWhileNodesComeAndGo) {
    ASSERT_TRUE(tools::inPrivateSession()) << "runs only inside scripts/pipewire-session.sh";
    QuietObserver observer;
    std::string error;
    auto backend = CoreAudioInternal::PipeWireBackend::connect(&observer, &error);
    ASSERT_TRUE(backend) << error;
    std::atomic<bool> stop{false};
    std::atomic<int> calls{0}, returnedEarly{0};
    std::thread invoker([&] {
        while (!stop.load()) {
            std::atomic<bool> ran{false};
            backend->invokeOnDataThread([&ran] { ran.store(true); });
            if (!ran.load()) ++returnedEarly;
            ++calls;
        }
    });
    for (int i = 0; i < 30; ++i) {
        CoreAudioInternal::PipeWireVirtualNode spec;
        spec.name = "tessaro_test_invoke_" + std::to_string(i);
        spec.description = "Tessaro Test Invoke";
        auto node = backend->publishNode(spec, &playSilence, nullptr);
        EXPECT_TRUE(node) << i;
    }
    stop.store(true);
    invoker.join();
    EXPECT_GT(calls.load(), 0);
    EXPECT_EQ(returnedEarly.load(), 0);
}

// The reader side of the ring between the driver's IO and a node: it waits for a cycle's frames,
// starts at the cushion's delay, drops what would make the delay grow, and plays silence for what
// is missing.
TEST(VirtualDeviceRingTest, TheReaderKeepsItsDelayBetweenTheCushionAndItsBound) {
    CoreAudioInternal::VirtualDeviceRing ring(2, 64, 8);
    std::vector<float> in(2 * 64), out(2 * 16, -1.0f);
    for (size_t i = 0; i < in.size(); ++i) in[i] = float(i / 2 + 1);  // frame k holds k + 1
    ring.push(in.data(), 12);
    ring.pull(out.data(), 16);  // 12 < 16: not yet
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[2 * 15], 0.0f);
    EXPECT_EQ(ring.fill(), 12u);
    ring.push(in.data() + 2 * 12, 8);  // 20: a cycle, not yet the cushion
    ring.pull(out.data(), 16);  // 4 silent frames, then 12: the cushion's delay from the start
    EXPECT_EQ(out[2 * 3], 0.0f);
    EXPECT_EQ(out[2 * 4], 1.0f);
    EXPECT_EQ(out[2 * 15 + 1], 12.0f);
    EXPECT_EQ(ring.fill(), 8u);
    EXPECT_EQ(ring.glitches(), 0u);
    ring.pull(out.data(), 16);  // 8 left: they play, then silence
    EXPECT_EQ(out[0], 13.0f);
    EXPECT_EQ(out[2 * 8], 0.0f);
    EXPECT_EQ(ring.glitches(), 1u);
    ring.push(in.data(), 20);
    ring.pull(out.data(), 16);  // started again: 4 silent frames, then 12 of the 20
    EXPECT_EQ(out[2 * 4], 1.0f);
    ring.push(in.data() + 2 * 20, 40);  // 48 frames: more than 16 + 2 * 8, the oldest go
    ring.pull(out.data(), 16);
    EXPECT_EQ(out[0], 37.0f);  // 48 - (16 + 8) = 24 frames dropped
    EXPECT_EQ(out[2 * 15], 52.0f);
    EXPECT_EQ(ring.fill(), 8u);
    EXPECT_EQ(ring.glitches(), 2u);
    ring.pull(out.data(), 16);  // dry again
    EXPECT_EQ(ring.glitches(), 3u);
    ring.push(in.data(), 60);  // 60 of 64 fit
    ring.push(in.data(), 10);  // 4 fit, 6 are dropped (nobody reads)
    EXPECT_EQ(ring.fill(), 64u);
    EXPECT_EQ(ring.glitches(), 3u);
}

}  // namespace
