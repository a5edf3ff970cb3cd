// Capture sessions on simulated applications: the signal, rate and block size on the kit's own
// thread, repeatable interleaving with the audio hardware's cycles on the driven clock, format
// changes, the stop barrier, the mute option and the aggregate input device.
#include "capture-kit/ARKSessionRunner.h"
#include "capture-kit/Simulation.h"

#include "core-audio/AudioHardware.h"
#include "core-audio/CFStringUtf8.h"
#include "core-audio/Simulation.h"
#include "dispatch/Simulation.h"
#include "portable-core/tests/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

namespace kit = CaptureKitSimulation;
namespace audio = CoreAudioSimulation;

namespace {

// Clock values here are in nanoseconds, so 105 * kMs means 105 ms.
constexpr uint64_t kMs = 1'000'000ull;

// One call of the io block, copied whole. The samples are interleaved, frames * channels floats,
// and stay valid for checks made after the runner has stopped.
struct Block {
    uint64_t hostTime;
    uint32_t frames;
    uint32_t channels;
    double rate;
    std::vector<float> samples;
    std::thread::id thread;
    // The thread is left out on purpose: a second run has a thread of its own, and two runs must
    // still compare equal when time, format and signal agree.
    bool operator==(const Block& o) const {
        return hostTime == o.hostTime && frames == o.frames && channels == o.channels && rate == o.rate &&
               samples == o.samples;
    }
};

class Capture : public ::testing::Test {
protected:
    // After these resets nothing is due until a test advances the driven clock itself.
    void SetUp() override {
        AppKitSimulation::reset();
        kit::reset();
        audio::reset();
        audio::useDrivenClock();
    }
    // Real time comes back and the main queue is emptied last, so work still waiting there does
    // not run inside the next test.
    void TearDown() override {
        audio::reset();
        kit::reset();
        audio::useRealTime();
        DispatchSimulation::drainMainQueue();
    }

    // The io block keeps a reference to the vector, so the caller must declare the vector before
    // the runner: locals are destroyed in reverse order, and the runner then goes first.
    std::unique_ptr<ARKSessionRunner> runner(const std::string& id, std::vector<Block>& into, bool mute = true) {
        auto session = std::make_shared<ARKProcessSession>(std::make_shared<ARKProcess>(id),
                                                           ARKProcessSessionOptions{{ARKProcessSessionOptionMuteKey, mute}});
        auto r = std::make_unique<ARKSessionRunner>();
        // Room for all blocks in advance, so that the list of blocks does not move while it grows
        // during a capture.
        into.reserve(4096);
        // EXPECT and not ASSERT, because a fatal assertion can only return from a void function
        // and this one returns the runner.
        EXPECT_TRUE(r->addSession(session, [&into](uint64_t t, const ARKBuffer& b) {
            into.push_back({t, b.frameCount(), b.channelCount(), b.sampleRate(),
                            std::vector<float>(b.samples(), b.samples() + size_t(b.frameCount()) * b.channelCount()),
                            std::this_thread::get_id()});
        }));
        return r;
    }
};

// Asks for the size of the list first, then for the list. The query has no filter by direction, so
// the order and content are those of the system object's whole device list.
std::vector<std::string> inputDeviceNames() {
    const AudioObjectPropertyAddress list{kAudioHardwarePropertyDevices, kAudioObjectPropertyScopeGlobal, 0};
    UInt32 size = 0;
    AudioObjectGetPropertyDataSize(kAudioObjectSystemObject, &list, 0, nullptr, &size);
    std::vector<AudioObjectID> ids(size / 4);
    AudioObjectGetPropertyData(kAudioObjectSystemObject, &list, 0, nullptr, &size, ids.data());
    std::vector<std::string> names;
    for (AudioObjectID id : ids) {
        const AudioObjectPropertyAddress name{kAudioObjectPropertyName, kAudioObjectPropertyScopeGlobal, 0};
        CFStringRef text = nullptr;
        size = sizeof text;
        if (AudioObjectGetPropertyData(id, &name, 0, nullptr, &size, &text) == 0 && text) {
            // The name is handed over with a reference, so it is released once its text has been
            // copied.
            names.push_back(CoreAudioInternal::toUtf8(text));
            CFRelease(text);
        }
    }
    return names;
}

TEST_F(Capture, ASessionDeliversTheRampAtItsRateAndBlockSizeOnTheKitThreadTheSameOnEveryRun) {
    kit::Audio ramp;
    ramp.sampleRate = 44100;
    ramp.blockFrames = 441;
    kit::launchApplication({"com.example.Player", "Player"}, ramp);
    std::vector<Block> runs[2];
    for (auto& blocks : runs) {
        // Both runs have to begin at the same host time, or the comparison of the two would fail
        // on hostTime alone; the check further down puts that start at 1,000,000,000 ns.
        audio::useDrivenClock();
        auto r = runner("com.example.Player", blocks);
        ASSERT_TRUE(r->start());
        // A runner that is already running refuses a second start.
        EXPECT_FALSE(r->start());
        EXPECT_EQ(inputDeviceNames().back(), "ARKDeviceAggregate:com.example.Player");
        EXPECT_TRUE(kit::isMuted("com.example.Player"));
        // Blocks fall due at 10, 20 ... 100 ms and the next one at 110 ms. Ending at 105 ms keeps
        // the count of 10 away from either edge.
        ASSERT_TRUE(audio::advanceClock(105 * kMs));
        r->stop();
        EXPECT_FALSE(kit::isMuted("com.example.Player"));
        for (const auto& name : inputDeviceNames()) EXPECT_EQ(name.find("ARKDeviceAggregate:"), std::string::npos);
    }
    ASSERT_EQ(runs[0].size(), 10u);  // 441 frames at 44.1 kHz: one block every 10 ms
    EXPECT_EQ(runs[0], runs[1]);
    uint64_t frame = 0;
    for (size_t i = 0; i < runs[0].size(); ++i) {
        const Block& b = runs[0][i];
        EXPECT_NE(b.thread, std::this_thread::get_id());
        EXPECT_EQ(b.frames, 441u);
        EXPECT_EQ(b.channels, 2u);
        EXPECT_EQ(b.rate, 44100.0);
        // A block is stamped with the end of its period: block 0 carries the start plus 10 ms,
        // block 9 the start plus 100 ms.
        EXPECT_EQ(b.hostTime, 1'000'000'000ull + (i + 1) * 10 * kMs);
        // The frame number runs on across blocks, so block 1 must begin with ramp frame 441. A
        // frame lost or repeated at a block's edge fails here.
        for (uint32_t f = 0; f < b.frames; ++f, ++frame) {
            ASSERT_EQ(b.samples[f * 2], kit::rampSample(frame, 0));
            ASSERT_EQ(b.samples[f * 2 + 1], kit::rampSample(frame, 1));
        }
    }
}

TEST_F(Capture, BlocksDueWithADeviceCycleComeFirstSoCapturesRepeatExactly) {
    kit::Audio ramp;  // 512 frames at 48 kHz: due together with every cycle of the device
    kit::launchApplication({"com.example.Player", "Player"}, ramp);
    std::vector<size_t> seen[2];
    for (auto& blocksAtCycle : seen) {
        // The device of the first run has to go before the second one, so that both start from the
        // same set of devices.
        audio::reset();
        audio::useDrivenClock();
        const AudioObjectID out = audio::addDevice(audio::headphones());
        std::vector<Block> blocks;
        auto r = runner("com.example.Player", blocks);
        struct Probe {
            std::vector<Block>* blocks;
            std::vector<size_t>* seen;
        } probe{&blocks, &blocksAtCycle};
        blocksAtCycle.reserve(256);
        AudioDeviceIOProcID proc = nullptr;
        // A lambda converts to the C callback type only without captures, so it gets its state
        // through the data pointer. The probe must therefore outlive the callback, which is
        // destroyed at the end of each pass.
        ASSERT_EQ(AudioDeviceCreateIOProcID(
                      out,
                      [](AudioObjectID, const AudioTimeStamp*, const AudioBufferList*, const AudioTimeStamp*,
                         AudioBufferList*, const AudioTimeStamp*, void* data) -> OSStatus {
                          auto* p = static_cast<Probe*>(data);
                          p->seen->push_back(p->blocks->size());
                          return 0;
                      },
                      &probe, &proc),
                  0);
        ASSERT_EQ(AudioDeviceStart(out, proc), 0);
        ASSERT_TRUE(r->start());
        ASSERT_TRUE(audio::advanceClock(200 * kMs, 3 * kMs));
        AudioDeviceStop(out, proc);
        r->stop();
        AudioDeviceDestroyIOProcID(out, proc);
    }
    // One period is 512 / 48000 s, about 10.67 ms, so 200 ms have room for 18 of them; 15 are
    // enough for the check.
    ASSERT_GE(seen[0].size(), 15u);
    EXPECT_EQ(seen[0], seen[1]);
    // The first cycle must already see one block. If the device's cycle ran before the capture's,
    // the values would be 0, 1, 2 and not 1, 2, 3.
    for (size_t i = 0; i < seen[0].size(); ++i) EXPECT_EQ(seen[0][i], i + 1) << "cycle " << i;
}

TEST_F(Capture, AFormatChangeIsAnnouncedInTheNextBlock) {
    kit::launchApplication({"com.example.Player", "Player"}, kit::Audio{});
    std::vector<Block> blocks;
    auto r = runner("com.example.Player", blocks);
    ASSERT_TRUE(r->start());
    // The blocks are due at about 10.67 and 21.33 ms; the third would come at 32 ms, so the format
    // changes between two blocks.
    ASSERT_TRUE(audio::advanceClock(25 * kMs));  // two blocks of 512 at 48 kHz
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_FALSE(kit::changeFormat("com.example.Player", 96000, 9, 256));  // too many channels
    ASSERT_TRUE(kit::changeFormat("com.example.Player", 96000, 1, 256));
    ASSERT_TRUE(audio::advanceClock(6 * kMs));
    r->stop();
    ASSERT_GE(blocks.size(), 3u);
    const Block& next = blocks[2];
    EXPECT_EQ(next.rate, 96000.0);
    EXPECT_EQ(next.channels, 1u);
    EXPECT_EQ(next.frames, 256u);
    // The new period counts from the previous block's time, not from the moment of the change: 256
    // / 96000 s gives 2,666,666 ns, cut to whole nanoseconds.
    EXPECT_EQ(next.hostTime, blocks[1].hostTime + uint64_t(256 * 1e9 / 96000));
    EXPECT_EQ(next.samples[0], kit::rampSample(1024, 0));  // the signal goes on where it was
}

TEST_F(Capture, StopIsABarrierEvenWhileTheIoBlockIsSlow) {
    kit::launchApplication({"com.example.Player", "Player"}, kit::Audio{});
    std::atomic<int> calls{0};
    std::atomic<bool> inside{false};
    auto session = std::make_shared<ARKProcessSession>(std::make_shared<ARKProcess>("com.example.Player"),
                                                       ARKProcessSessionOptions{});
    // Declared after the counters its io block writes to, so it is destroyed before them.
    ARKSessionRunner r;
    EXPECT_FALSE(r.start());  // no session yet
    ASSERT_TRUE(r.addSession(session, [&](uint64_t, const ARKBuffer&) {
        inside = true;
        ++calls;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        inside = false;
    }));
    ASSERT_TRUE(r.start());
    // Sessions can be added only while the runner is stopped.
    EXPECT_FALSE(r.addSession(session, [](uint64_t, const ARKBuffer&) {}));
    EXPECT_FALSE(kit::isMuted("com.example.Player"));  // no mute option
    DispatchSimulation::advanceClock(50 * kMs);  // several blocks due: the first one is slow
    while (!inside) std::this_thread::yield();
    r.stop();
    // The io block clears this flag as its last step, so a true value here would mean that stop()
    // returned while the block was still at work.
    EXPECT_FALSE(inside);
    const int after = calls;
    EXPECT_GE(after, 1);
    ASSERT_TRUE(audio::advanceClock(50 * kMs));
    // The driven clock does not govern how fast a real thread gets on, so a late call is given
    // some real time to show up before the count is compared.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(calls, after);

    // Stopped from its own io block, the runner calls nothing after that block.
    std::vector<Block> blocks;
    auto self = runner("com.example.Player", blocks);
    ARKSessionRunner* raw = self.get();
    int selfCalls = 0;
    auto stopping = std::make_unique<ARKSessionRunner>();
    // Here stop() is called by the very thread that runs the io block. If it waited for that block
    // to end, as it does for other callers, it would wait for itself forever.
    ASSERT_TRUE(stopping->addSession(session, [&](uint64_t, const ARKBuffer&) {
        ++selfCalls;
        raw->stop();  // another runner, from this kit thread
        stopping->stop();
    }));
    ASSERT_TRUE(self->start());
    ASSERT_TRUE(stopping->start());
    ASSERT_TRUE(audio::advanceClock(50 * kMs));
    // Four blocks of 512 frames fit into 50 ms; a count of 1 shows that the stop took effect
    // straight after the first.
    EXPECT_EQ(selfCalls, 1);
    EXPECT_FALSE(stopping->isRunning());
    // It starts again from this thread, on a fresh thread of its own.
    ASSERT_TRUE(stopping->start());
    ASSERT_TRUE(audio::advanceClock(50 * kMs));
    EXPECT_EQ(selfCalls, 2);
    stopping.reset();
}

TEST_F(Capture, TheKitThreadAllocatesNothing) {
    kit::Audio tone;
    tone.signal = kit::Signal::Tone;
    kit::launchApplication({"com.example.Player", "Player"}, tone);
    auto session = std::make_shared<ARKProcessSession>(std::make_shared<ARKProcess>("com.example.Player"),
                                                       ARKProcessSessionOptions{});
    // Minus one stands for no reading yet, so a run that never reaches a second block cannot pass
    // for one with 0 allocations.
    std::atomic<long> allocations{-1};
    std::atomic<int> calls{0};
    ARKSessionRunner r;
    ASSERT_TRUE(r.addSession(session, [&](uint64_t, const ARKBuffer&) {
        // Opened in the first block, it counts what the kit does between the later ones.
        static thread_local std::optional<AllocationCounter> counter;
        // The counter is local to the thread that runs the io block, and every later block
        // overwrites the reading, so the test ends up with the last one.
        if (!counter) counter.emplace();
        else allocations = counter->count();
        ++calls;
    }));
    ASSERT_TRUE(r.start());
    ASSERT_TRUE(audio::advanceClock(60 * kMs));
    // A change in the middle of the run brings the kit's handling of a new format under the same
    // count. Blocks of 128 frames at 44.1 kHz come about every 2.9 ms.
    ASSERT_TRUE(kit::changeFormat("com.example.Player", 44100, 2, 128));
    ASSERT_TRUE(audio::advanceClock(60 * kMs));
    r.stop();
    EXPECT_GT(calls, 10);
    EXPECT_EQ(allocations, 0);
}

TEST_F(Capture, StopRemovesOnlyTheDeviceItAdded) {
    std::vector<Block> blocks;
    // No application has been launched here, and the runner is still expected to start.
    auto r = runner("com.example.Player", blocks);
    ASSERT_TRUE(r->start());
    audio::reset();  // the aggregate goes with it; its id is handed out again
    audio::addDevice(audio::usbMicrophone("Desk Microphone"));
    r->stop();
    // The microphone may now carry the id the runner remembers. A stop that went by the id alone
    // would remove it and leave an empty list.
    EXPECT_EQ(inputDeviceNames(), std::vector<std::string>{"Desk Microphone"});
}

TEST_F(Capture, TheDemoPresetPlaysATone) {
    kit::installDemoPreset();
    DispatchSimulation::drainMainQueue();
    std::vector<Block> blocks;
    auto r = runner("com.example.ToneGenerator", blocks);
    ASSERT_TRUE(r->start());
    // Just past one period of 512 frames at 48 kHz, about 10.67 ms, hence a single block.
    ASSERT_TRUE(audio::advanceClock(11 * kMs));
    r->stop();
    ASSERT_EQ(blocks.size(), 1u);
    float peak = 0;
    for (float v : blocks[0].samples) peak = std::max(peak, std::abs(v));
    // The tolerance allows for samples that fall beside the crest of the wave.
    EXPECT_NEAR(peak, 0.25f, 0.01f);
    EXPECT_EQ(blocks[0].samples[0], blocks[0].samples[1]);
}

}  // namespace
