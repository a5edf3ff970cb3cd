// The IO cycle: the loop-back ring, the shared clock, start and stop, and the controls' effect.
#include "virtual-audio/tests/DriverFixture.h"

#include "dispatch/MachTime.h"
#include "virtual-audio/Device.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <mutex>
#include <thread>

using namespace tvatest;

namespace {

constexpr UInt32 kGuiClient = 51, kRecorderClient = 52;
constexpr UInt64 kPeriodTicks = 170666666;  // 16384 frames at 96 kHz, truncated
constexpr UInt32 kRite = kAudioServerPlugInIOOperationWriteMix, kRead = kAudioServerPlugInIOOperationReadInput;

float sine(Float64 frame, int channel) {
    return float(0.5 * std::sin(2.0 * M_PI * 440.0 * frame / 96000.0 + channel * 0.25));
}

std::vector<float> sineBlock(SInt64 first, UInt32 frames) {
    std::vector<float> block(size_t(frames) * 2);
    for (UInt32 i = 0; i < frames; ++i)
        for (int c = 0; c < 2; ++c) block[2 * i + c] = sine(Float64(first + i), c);
    return block;
}

class DriverIOTest : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        host->addClient(kStreamOut, kGuiClient, kGuiPid);
        host->addClient(kStreamIn, kRecorderClient, kRecorderPid);
    }
    OSStatus write(Float64 sampleTime, const std::vector<float>& frames) {
        AudioServerPlugInIOCycleInfo cycle{};
        cycle.mOutputTime.mSampleTime = sampleTime;
        return d().DoIOOperation(ref(), kStreamOut, kStreamOut + 1, kGuiClient, kRite, UInt32(frames.size() / 2), &cycle,
                                 const_cast<float*>(frames.data()), nullptr);
    }
    std::vector<float> read(Float64 sampleTime, UInt32 frames) {
        std::vector<float> out(size_t(frames) * 2, 123.0f);
        AudioServerPlugInIOCycleInfo cycle{};
        cycle.mInputTime.mSampleTime = sampleTime;
        EXPECT_EQ(d().DoIOOperation(ref(), kStreamIn, kStreamIn + 1, kRecorderClient, kRead, frames, &cycle, out.data(),
                                    nullptr),
                  kAudioHardwareNoError);
        return out;
    }
    static bool silent(const std::vector<float>& v) {
        return std::all_of(v.begin(), v.end(), [](float x) { return x == 0.0f; });
    }
};

}  // namespace

TEST_F(DriverIOTest, SineReadsBackBitIdenticalAcrossTheWrap) {
    ASSERT_EQ(d().StartIO(ref(), kStreamOut, kGuiClient), kAudioHardwareNoError);
    ASSERT_EQ(d().StartIO(ref(), kStreamIn, kRecorderClient), kAudioHardwareNoError);
    // Three laps of the ring in 512-frame cycles, reading one cycle behind the writer.
    for (SInt64 t = 16128 - 4 * 512; t < 3 * 16384; t += 512) {
        ASSERT_EQ(write(Float64(t), sineBlock(t, 512)), kAudioHardwareNoError);
        if (t >= 16128 - 3 * 512) {
            const SInt64 r = t - 512;
            ASSERT_EQ(read(Float64(r), 512), sineBlock(r, 512)) << "at " << r;
        }
    }
    // The wrap itself: 256 frames at the end of the ring, 256 at its start.
    ASSERT_EQ(write(16128.0 + 3 * 16384, sineBlock(16128 + 3 * 16384, 512)), kAudioHardwareNoError);
    EXPECT_EQ(read(16128.0 + 3 * 16384, 512), sineBlock(16128 + 3 * 16384, 512));
}

TEST_F(DriverIOTest, InSideIsSilentWithoutCurrentFrames) {
    EXPECT_TRUE(silent(read(0, 512)));  // Out twin never started
    ASSERT_EQ(d().StartIO(ref(), kStreamOut, kGuiClient), kAudioHardwareNoError);
    EXPECT_TRUE(silent(read(0, 512)));  // started, nothing written
    write(1024, sineBlock(1024, 512));
    EXPECT_EQ(read(1024, 512), sineBlock(1024, 512));
    // One lap later the writer stopped writing: the old lap is not replayed.
    EXPECT_TRUE(silent(read(1024 + 16384, 512)));
    // Half the block written: the rest is silence.
    write(4096, sineBlock(4096, 256));
    auto mixed = read(4096, 512);
    EXPECT_EQ(std::vector<float>(mixed.begin(), mixed.begin() + 512), sineBlock(4096, 256));
    EXPECT_TRUE(silent(std::vector<float>(mixed.begin() + 512, mixed.end())));

    ASSERT_EQ(d().StopIO(ref(), kStreamOut, kGuiClient), kAudioHardwareNoError);
    EXPECT_TRUE(silent(read(1024, 512)));  // after the last stop
    ASSERT_EQ(d().StartIO(ref(), kStreamOut, kGuiClient), kAudioHardwareNoError);
    EXPECT_TRUE(silent(read(1024, 512)));  // a fresh ring
}

TEST_F(DriverIOTest, WriterTruncatesAndReaderRounds) {
    ASSERT_EQ(d().StartIO(ref(), kStreamOut, kGuiClient), kAudioHardwareNoError);
    const std::vector<float> two = {1.0f, 2.0f, 3.0f, 4.0f};
    write(16383.5, two);  // frames 16383 and 16384 (ring position 0)
    EXPECT_EQ(read(16383.5, 1), (std::vector<float>{3.0f, 4.0f}));
    EXPECT_EQ(read(16382.6, 1), (std::vector<float>{1.0f, 2.0f}));
    // More than one lap in one operation never leaves the ring; the excess reads as silence.
    std::vector<float> huge(size_t(20000) * 2, 0.25f);
    EXPECT_EQ(write(0, huge), kAudioHardwareNoError);
    auto back = read(0, 20000);
    EXPECT_EQ(back[0], 0.25f);
    EXPECT_EQ(back[2 * 16383], 0.25f);
    EXPECT_EQ(back[2 * 16384], 0.0f);
}

TEST_F(DriverIOTest, StartAndStopCountClients) {
    EXPECT_EQ(host->getUInt32(kStreamOut, getpid(), kAudioDevicePropertyDeviceIsRunning), 0u);
    ASSERT_EQ(d().StartIO(ref(), kStreamOut, kGuiClient), kAudioHardwareNoError);
    ASSERT_EQ(d().StartIO(ref(), kStreamOut, kGuiClient), kAudioHardwareNoError);
    EXPECT_EQ(host->getUInt32(kStreamOut, getpid(), kAudioDevicePropertyDeviceIsRunning), 1u);
    write(0, sineBlock(0, 64));
    ASSERT_EQ(d().StopIO(ref(), kStreamOut, kGuiClient), kAudioHardwareNoError);
    EXPECT_EQ(read(0, 64), sineBlock(0, 64));  // still running: the ring stays
    EXPECT_EQ(write(64, sineBlock(64, 64)), kAudioHardwareNoError);  // the second start still writes
    ASSERT_EQ(d().StopIO(ref(), kStreamOut, kGuiClient), kAudioHardwareNoError);
    EXPECT_TRUE(silent(read(0, 64)));
    EXPECT_EQ(d().StopIO(ref(), kStreamOut, kGuiClient), kAudioHardwareIllegalOperationError);
    EXPECT_EQ(host->getUInt32(kStreamOut, getpid(), kAudioDevicePropertyDeviceIsRunning), 0u);
}

TEST_F(DriverIOTest, OnlyAClientThatStartedIOCanStopIt) {
    constexpr UInt32 kIntruder = 53;
    host->addClient(kStreamOut, kIntruder, kRecorderPid);
    host->addClient(kStreamIn, kIntruder, kRecorderPid);
    ASSERT_EQ(d().StartIO(ref(), kStreamOut, kGuiClient), kAudioHardwareNoError);
    ASSERT_EQ(d().StartIO(ref(), kStreamIn, kRecorderClient), kAudioHardwareNoError);
    // Refused on the Out device, and its stops count for nothing on either device.
    EXPECT_EQ(d().StartIO(ref(), kStreamOut, kIntruder), kAudioHardwareIllegalOperationError);
    EXPECT_EQ(d().StopIO(ref(), kStreamOut, kIntruder), kAudioHardwareIllegalOperationError);
    EXPECT_EQ(d().StopIO(ref(), kStreamIn, kIntruder), kAudioHardwareIllegalOperationError);
    EXPECT_EQ(d().StopIO(ref(), kStreamOut, kRecorderClient), kAudioHardwareIllegalOperationError);
    EXPECT_EQ(host->getUInt32(kStreamOut, getpid(), kAudioDevicePropertyDeviceIsRunning), 1u);
    EXPECT_EQ(host->getUInt32(kStreamIn, getpid(), kAudioDevicePropertyDeviceIsRunning), 1u);
    // The program's audio still loops back.
    ASSERT_EQ(write(0, sineBlock(0, 64)), kAudioHardwareNoError);
    EXPECT_EQ(read(0, 64), sineBlock(0, 64));
    // Starts are counted per client: two starts of one client take two stops of that client.
    ASSERT_EQ(d().StartIO(ref(), kStreamIn, kIntruder), kAudioHardwareNoError);
    ASSERT_EQ(d().StartIO(ref(), kStreamIn, kIntruder), kAudioHardwareNoError);
    EXPECT_EQ(d().StopIO(ref(), kStreamIn, kIntruder), kAudioHardwareNoError);
    EXPECT_EQ(d().StopIO(ref(), kStreamIn, kIntruder), kAudioHardwareNoError);
    EXPECT_EQ(d().StopIO(ref(), kStreamIn, kIntruder), kAudioHardwareIllegalOperationError);
    EXPECT_EQ(d().StopIO(ref(), kStreamIn, kRecorderClient), kAudioHardwareNoError);
    EXPECT_EQ(d().StopIO(ref(), kStreamOut, kGuiClient), kAudioHardwareNoError);
    EXPECT_EQ(host->getUInt32(kStreamOut, getpid(), kAudioDevicePropertyDeviceIsRunning), 0u);
}

TEST_F(DriverIOTest, AStartThatCouldNotWriteIsRefused) {
    const UInt32 writers = tva::Device::kMaxWriters;
    for (UInt32 i = 0; i <= writers; ++i) host->addClient(kStreamOut, 200 + i, kGuiPid);
    for (UInt32 i = 0; i < writers; ++i) ASSERT_EQ(d().StartIO(ref(), kStreamOut, 200 + i), kAudioHardwareNoError);
    // One more writer than the device keeps: refused, and it counts for nothing.
    EXPECT_EQ(d().StartIO(ref(), kStreamOut, 200 + writers), kAudioHardwareIllegalOperationError);
    const auto block = sineBlock(0, 64);
    AudioServerPlugInIOCycleInfo cycle{};
    EXPECT_EQ(d().DoIOOperation(ref(), kStreamOut, kStreamOut + 1, 200 + writers, kRite, 64, &cycle,
                                const_cast<float*>(block.data()), nullptr),
              kAudioHardwareIllegalOperationError);
    // A stop frees a place: the refused client may start now, and write.
    ASSERT_EQ(d().StopIO(ref(), kStreamOut, 200), kAudioHardwareNoError);
    ASSERT_EQ(d().StartIO(ref(), kStreamOut, 200 + writers), kAudioHardwareNoError);
    EXPECT_EQ(d().DoIOOperation(ref(), kStreamOut, kStreamOut + 1, 200 + writers, kRite, 64, &cycle,
                                const_cast<float*>(block.data()), nullptr),
              kAudioHardwareNoError);
    EXPECT_EQ(read(0, 64), block);
    for (UInt32 i = 1; i <= writers; ++i) ASSERT_EQ(d().StopIO(ref(), kStreamOut, 200 + i), kAudioHardwareNoError);
    EXPECT_EQ(d().StopIO(ref(), kStreamOut, 200), kAudioHardwareIllegalOperationError);  // the count never grew
}

TEST_F(DriverIOTest, OperationsAndStreamIDs) {
    struct Case {
        UInt32 operation;
        bool willDo;
    };
    for (const auto& c : {Case{kRead, true}, Case{kRite, true}, Case{kAudioServerPlugInIOOperationMixOutput, false},
                          Case{kAudioServerPlugInIOOperationCycle, false}}) {
        Boolean willDo = 2, inPlace = 2;
        EXPECT_EQ(d().WillDoIOOperation(ref(), kStreamOut, 0, c.operation, &willDo, &inPlace), kAudioHardwareNoError);
        EXPECT_EQ(bool(willDo), c.willDo);
        EXPECT_TRUE(inPlace);
    }
    EXPECT_EQ(d().WillDoIOOperation(ref(), kStreamOut, 0, kRead, nullptr, nullptr), kAudioHardwareNoError);
    float frames[16] = {};
    AudioServerPlugInIOCycleInfo cycle{};
    EXPECT_EQ(d().DoIOOperation(ref(), kStreamOut, kStreamOut + 2, kGuiClient, kRite, 8, &cycle, frames, nullptr),
              kAudioHardwareBadObjectError);
    EXPECT_EQ(d().DoIOOperation(ref(), kStreamOut, kStreamIn + 1, kGuiClient, kRite, 8, &cycle, frames, nullptr),
              kAudioHardwareBadObjectError);
    EXPECT_EQ(d().DoIOOperation(ref(), kStreamOut, kStreamOut + 1, kGuiClient, kAudioServerPlugInIOOperationMixOutput,
                                8, &cycle, frames, nullptr),
              kAudioHardwareNoError);
    EXPECT_EQ(d().BeginIOOperation(ref(), kStreamOut, 0, kRite, 8, &cycle), kAudioHardwareNoError);
    EXPECT_EQ(d().EndIOOperation(ref(), kStreamOut + 1, 0, kRite, 8, &cycle), kAudioHardwareBadObjectError);
}

TEST_F(DriverIOTest, ZeroTimeStampsFollowTheSharedClock) {
    DispatchSimulation::useDrivenClock(5'000'000'000ull);
    const UInt64 anchor = mach_absolute_time();
    ASSERT_EQ(d().StartIO(ref(), kStreamOut, kGuiClient), kAudioHardwareNoError);
    auto stamp = [&](AudioObjectID device) {
        Float64 sample = -1;
        UInt64 hostTime = 0, seed = 0;
        EXPECT_EQ(d().GetZeroTimeStamp(ref(), device, 0, &sample, &hostTime, &seed), kAudioHardwareNoError);
        EXPECT_EQ(seed, 1u);
        return std::pair<Float64, UInt64>(sample, hostTime);
    };
    EXPECT_EQ(stamp(kStreamOut), std::make_pair(0.0, anchor));
    DispatchSimulation::advanceClock(kPeriodTicks - 1);
    EXPECT_EQ(stamp(kStreamOut), std::make_pair(0.0, anchor));
    DispatchSimulation::advanceClock(1);
    EXPECT_EQ(stamp(kStreamOut), std::make_pair(16384.0, anchor + kPeriodTicks));

    // A device joining later keeps the running time line.
    ASSERT_EQ(d().StartIO(ref(), kStreamIn, kRecorderClient), kAudioHardwareNoError);
    EXPECT_EQ(stamp(kStreamIn), std::make_pair(16384.0, anchor + kPeriodTicks));
    // After a stall the stamp is current at once, not one period per call.
    DispatchSimulation::advanceClock(5 * kPeriodTicks + 10);
    EXPECT_EQ(stamp(kStreamIn).first, 6 * 16384.0);
    EXPECT_EQ(stamp(kStreamOut).first, 6 * 16384.0);

    // With everything stopped, the next start anchors anew.
    d().StopIO(ref(), kStreamOut, kGuiClient);
    d().StopIO(ref(), kStreamIn, kRecorderClient);
    DispatchSimulation::advanceClock(1000);
    ASSERT_EQ(d().StartIO(ref(), kStreamIn, kRecorderClient), kAudioHardwareNoError);
    EXPECT_EQ(stamp(kStreamIn), std::make_pair(0.0, mach_absolute_time()));
}

TEST_F(DriverIOTest, VolumeAndMuteAreAudible) {
    ASSERT_EQ(d().StartIO(ref(), kStreamOut, kGuiClient), kAudioHardwareNoError);
    const auto block = sineBlock(0, 256);
    Float32 half = 0.5f;  // -72 dB
    ASSERT_EQ(host->setProperty(kStreamOut + 2, getpid(), address(kAudioLevelControlPropertyScalarValue), 4, &half),
              kAudioHardwareNoError);
    write(0, block);
    const auto quiet = read(0, 256);
    const float gain = float(std::pow(10.0, -72.0 / 20.0));
    for (size_t i = 0; i < block.size(); ++i) ASSERT_EQ(quiet[i], block[i] * gain) << i;

    Float32 unity = 1.0f;
    host->setProperty(kStreamOut + 2, getpid(), address(kAudioLevelControlPropertyScalarValue), 4, &unity);
    UInt32 mute = 1;
    host->setProperty(kStreamOut + 3, getpid(), address(kAudioBooleanControlPropertyValue), 4, &mute);
    write(0, block);
    EXPECT_TRUE(silent(read(0, 256)));
    mute = 0;
    host->setProperty(kStreamOut + 3, getpid(), address(kAudioBooleanControlPropertyValue), 4, &mute);
    write(0, block);
    EXPECT_EQ(read(0, 256), block);  // unity passes bit-exact

    // The In device's own mute acts on what it delivers.
    mute = 1;
    host->setProperty(kStreamIn + 3, getpid(), address(kAudioBooleanControlPropertyValue), 4, &mute);
    EXPECT_TRUE(silent(read(0, 256)));
}

// An IO client of the fixture's devices.
PlugInHost::IOClient ioClient(AudioObjectID device, UInt32 clientID, UInt32 operation,
                              std::function<void(float*, UInt32, Float64)> callback) {
    PlugInHost::IOClient client;
    client.device = device;
    client.clientID = clientID;
    client.operation = operation;
    client.callback = std::move(callback);
    return client;
}

// The test sine at the cycle's sample times.
void writeSine(float* frames, UInt32 count, Float64 sampleTime) {
    for (UInt32 i = 0; i < count; ++i)
        for (int c = 0; c < 2; ++c) frames[2 * i + c] = sine(sampleTime + i, c);
}

TEST_F(DriverIOTest, IOThreadsLoopAudioBackOnTheDrivenClock) {
    DispatchSimulation::useDrivenClock(7'000'000'000ull);
    std::atomic<SInt64> readFrames{0}, matchingFrames{0}, mismatches{0};
    const auto writer = ioClient(kStreamOut, kGuiClient, kRite, writeSine);
    const auto reader = ioClient(kStreamIn, kRecorderClient, kRead, [&](float* frames, UInt32 count, Float64 sampleTime) {
        for (UInt32 i = 0; i < count; ++i) {
            if (frames[2 * i] == 0.0f && frames[2 * i + 1] == 0.0f) continue;  // not yet written
            if (frames[2 * i] == sine(sampleTime + i, 0) && frames[2 * i + 1] == sine(sampleTime + i, 1))
                ++matchingFrames;
            else
                ++mismatches;
        }
        readFrames += count;
    });
    ASSERT_EQ(host->startIO(writer), kAudioHardwareNoError);
    ASSERT_EQ(host->startIO(reader), kAudioHardwareNoError);
    const UInt64 cycleTicks = UInt64(512 * 1e9 / 96000.0);
    // Two and a half laps of the ring, one IO cycle at a time.
    ASSERT_TRUE(host->advanceClockAndWait(5 * kPeriodTicks / 2, cycleTicks));
    EXPECT_GE(host->cyclesDone(kStreamIn, kRecorderClient), 75u);
    EXPECT_EQ(mismatches.load(), 0);
    // Everything after the first cycles (before the writer's first frames) loops back.
    EXPECT_GE(matchingFrames.load(), readFrames.load() - 3 * 512);
    EXPECT_EQ(host->stopIO(kStreamIn, kRecorderClient), kAudioHardwareNoError);
    EXPECT_EQ(host->stopIO(kStreamOut, kGuiClient), kAudioHardwareNoError);
}

// Driven by a graph (PipeWire's, in the program): the running IO threads hand their clients over,
// each graph cycle of any size runs every client once in slices of its buffer, the writer before
// the reader, so the reader hears the frames of the same cycle; a client stopped from inside a
// cycle ends at once; moving back gives the clients IO threads again.
TEST_F(DriverIOTest, AGraphDrivesEveryClientsCyclesAndHandsThemBack) {
    DispatchSimulation::useDrivenClock(9'000'000'000ull);
    std::vector<float> heard;
    std::vector<Float64> readTimes;
    std::atomic<int> writerCalls{0};
    const auto writer = ioClient(kStreamOut, kGuiClient, kRite, [&](float* frames, UInt32 count, Float64 sampleTime) {
        ++writerCalls;
        writeSine(frames, count, sampleTime);
    });
    const auto reader = ioClient(kStreamIn, kRecorderClient, kRead, [&](float* frames, UInt32 count, Float64 sampleTime) {
        readTimes.push_back(sampleTime);
        heard.insert(heard.end(), frames, frames + 2 * count);
    });
    ASSERT_EQ(host->startIO(reader), kAudioHardwareNoError);  // started first: order comes from the operation
    ASSERT_EQ(host->startIO(writer), kAudioHardwareNoError);
    host->setCyclesFromGraph(true);
    EXPECT_TRUE(host->cyclesFromGraph());
    const int threadCalls = writerCalls.load();
    ASSERT_TRUE(host->advanceClockAndWait(kPeriodTicks, kPeriodTicks / 8));  // no IO thread runs any more
    EXPECT_EQ(writerCalls.load(), threadCalls);

    Float64 sample = 1'000'000;
    for (const UInt32 frames : {4096u, 100u, 512u, 8192u, 32u}) {
        heard.clear();
        readTimes.clear();
        const int before = writerCalls.load();
        host->runGraphCycle(frames, sample, 1'000'000'000ull);
        const int slices = int((frames + 511) / 512);
        EXPECT_EQ(writerCalls.load() - before, slices) << frames;
        ASSERT_EQ(heard.size(), size_t(frames) * 2) << frames;
        EXPECT_EQ(readTimes.front(), sample) << frames;
        for (UInt32 i = 0; i < frames; ++i)
            ASSERT_EQ(heard[2 * i + 1], sine(sample + i, 1)) << frames << " frame " << i;  // the same cycle's
        sample += frames;
    }

    // Stopped from its own callback: not called again, even later in the same cycle.
    std::atomic<int> stopperCalls{0};
    PlugInHost::IOClient stopper = reader;
    stopper.clientID = kRecorderClient + 1;
    stopper.callback = [&](float*, UInt32, Float64) {
        if (++stopperCalls == 1) host->stopIO(kStreamIn, kRecorderClient + 1);
    };
    ASSERT_EQ(host->addClient(kStreamIn, kRecorderClient + 1, kRecorderPid), kAudioHardwareNoError);
    ASSERT_EQ(host->startIO(stopper), kAudioHardwareNoError);
    host->runGraphCycle(2048, sample, 1'000'000'000ull);
    host->runGraphCycle(512, sample + 2048, 1'000'000'000ull);
    EXPECT_EQ(stopperCalls.load(), 1);

    host->setCyclesFromGraph(false);
    const int graphCalls = writerCalls.load();
    ASSERT_TRUE(host->advanceClockAndWait(kPeriodTicks / 4, kPeriodTicks / 32));
    EXPECT_GT(writerCalls.load(), graphCalls);  // IO threads again
    EXPECT_EQ(host->stopIO(kStreamIn, kRecorderClient), kAudioHardwareNoError);
    EXPECT_EQ(host->stopIO(kStreamOut, kGuiClient), kAudioHardwareNoError);
}

// A callback that never returns (a render stuck in an effect) holds neither the move to the graph
// nor a stop: its thread is left behind, its client gets no cycles, the others go on; once the
// callback returns, after the host is gone, its thread ends touching nothing of it.
TEST_F(DriverIOTest, AThreadStuckInItsCallbackIsLeftBehindNotJoined) {
    DispatchSimulation::useDrivenClock(9'000'000'000ull);
    std::atomic<bool> release{false};
    std::atomic<int> stuckCalls{0}, returned{0}, readerCalls{0};
    const auto stuck = ioClient(kStreamOut, kGuiClient, kRite, [&](float* frames, UInt32 count, Float64) {
        ++stuckCalls;
        while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::fill(frames, frames + 2 * count, 1.0f);  // the buffer is still there
        ++returned;
    });
    const auto reader = ioClient(kStreamIn, kRecorderClient, kRead, [&](float*, UInt32, Float64) { ++readerCalls; });
    ASSERT_EQ(host->startIO(stuck), kAudioHardwareNoError);
    ASSERT_EQ(host->startIO(reader), kAudioHardwareNoError);
    DispatchSimulation::advanceClock(kPeriodTicks);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (stuckCalls.load() == 0 && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(stuckCalls.load(), 1);

    host->setCyclesFromGraph(true);
    const int readerBefore = readerCalls.load();
    host->runGraphCycle(1024, 2'000'000, 1'000'000'000ull);
    EXPECT_EQ(stuckCalls.load(), 1) << "a client whose thread was left behind gets no cycles";
    EXPECT_EQ(readerCalls.load() - readerBefore, 2);
    EXPECT_EQ(host->stopIO(kStreamOut, kGuiClient), kAudioHardwareNoError);
    EXPECT_EQ(host->stopIO(kStreamIn, kRecorderClient), kAudioHardwareNoError);

    // Stuck on its own IO thread: the host's end does not wait for it either.
    ASSERT_EQ(host->startIO(stuck), kAudioHardwareNoError);
    host->setCyclesFromGraph(false);
    DispatchSimulation::advanceClock(kPeriodTicks);
    while (stuckCalls.load() < 2 && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(stuckCalls.load(), 2);
    host.reset();
    release = true;
    while (returned.load() < 2 && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(returned.load(), 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // its thread ends meanwhile
}

// An audio layer starts a device under its lock and stops another without it (it joins the IO
// thread, whose procs may call back into the layer): the host's IO threads are started and
// stopped from several threads at once.
TEST_F(DriverIOTest, IOStartsAndStopsFromSeveralThreadsAtOnce) {
    std::atomic<int> failures{0};
    auto cycle = [&](AudioObjectID device, UInt32 clientID, UInt32 operation) {
        PlugInHost::IOClient client;
        client.device = device;
        client.clientID = clientID;
        client.operation = operation;
        client.callback = [](float*, UInt32, Float64) {};
        for (int i = 0; i < 200; ++i) {
            if (host->startIO(client) != kAudioHardwareNoError) ++failures;
            host->cyclesDone(device, clientID);
            if (host->stopIO(device, clientID) != kAudioHardwareNoError) ++failures;
        }
    };
    std::thread writer(cycle, kStreamOut, kGuiClient, kRite);
    std::thread reader(cycle, kStreamIn, kRecorderClient, kRead);
    for (int i = 0; i < 2000; ++i) host->ioCaughtUp();
    writer.join();
    reader.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(host->cyclesDone(kStreamOut, kGuiClient), 0u);  // no IO thread left behind
    EXPECT_EQ(host->stopIO(kStreamIn, kRecorderClient), kAudioHardwareIllegalOperationError);  // stopped as often as started
}
