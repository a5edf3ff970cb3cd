// One mix's graph over simulated devices on the driven clock: building and lifecycle, inputs
// added and removed while it runs, the render callbacks' drift correction and rebuild requests,
// application audio, levels, the diagram text, and what plays at the output (judged by sox).
// Allocations on the IO and capture threads are counted wherever audio runs.

#include "mixing-engine/NVTSAudioEngineGraph.h"

#include "appkit/Simulation.h"
#include "audio-buffers/NVTSSimpleRingBuffer.h"
#include "audio-toolbox/AudioToolbox.h"
#include "audio-toolbox/CARingBuffer.h"
#include "audio-toolbox/Simulation.h"
#include "av-engine/NVAVDeferredLog.h"
#include "capture-kit/Simulation.h"
#include "core-audio/AudioHardware.h"
#include "core-audio/Simulation.h"
#include "core-foundation/Simulation.h"
#include "devices/NVTSDeviceObserverAppAudio.h"
#include "dispatch/Simulation.h"
#include "mixer-config/model/NVTSSystemDevice.h"
#include "mixing-engine/NVTSAudioEngineDelegate.h"
#include "mixing-engine/NVTSAudioEngineGraphNode.h"
#include "mixing-engine/NVTSAudioGraphMixerInput.h"
#include "mixing-engine/NVTSPluginParameterCommunication.h"
#include "mixing-engine/tests/EngineTestSupport.h"
#include "portable-core/log/DebugSettings.h"
#include "portable-core/tests/AllocationCounter.h"
#include "portable-core/tests/LockCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <algorithm>
#include <map>
#include <mutex>
#include <regex>
#include <thread>

namespace audio = CoreAudioSimulation;
namespace kit = CaptureKitSimulation;

namespace {

using enginetest::kMs;

class GraphTestDelegate : public NVTSAudioEngineDelegate {
public:
    std::shared_ptr<NVTSEngineConfiguration> audioEngineWillApplyConfigurationToMixer(
        const std::shared_ptr<NVTSEngineConfiguration>& configuration, const std::string&) override
    {
        return configuration;
    }
    std::shared_ptr<NVTSSystemDevice> GetSystemAudioInputWithIdentifier(const std::string& id) override
    {
        auto it = inputs.find(id);
        return it == inputs.end() ? nullptr : it->second;
    }
    std::shared_ptr<NVTSSystemDevice> GetSystemAudioOutputWithIdentifier(const std::string& id) override
    {
        auto it = outputs.find(id);
        return it == outputs.end() ? nullptr : it->second;
    }
    void addInput(const std::string& id, const std::string& path)
    {
        inputs[id] = std::make_shared<NVTSSystemInputDevice>(id, id, NVTSEngineItemTypeSystemDevice, false,
                                                              NVTSAudioOutputTerminalTypeMicrophone, path);
    }
    void addOutput(const std::string& id, const std::string& path)
    {
        outputs[id] = std::make_shared<NVTSSystemOutputDevice>(id, id, NVTSEngineItemTypeSystemDevice, false,
                                                               NVTSAudioOutputTerminalTypeHeadphones, path);
    }
    std::map<std::string, std::shared_ptr<NVTSSystemDevice>> inputs, outputs;
};

// Log lines of any thread, with only the callback sink on.
class Lines {
public:
    Lines()
    {
        saved = sDbgSettings.sinks.load();
        sDbgSettings.sinks = kDbgSinkCallback;
        dbgsetcallback(&Lines::capture, this);
    }
    ~Lines()
    {
        dbgsetcallback(nullptr, nullptr);
        sDbgSettings.sinks = saved;
    }
    int count(const std::string& text)
    {
        std::lock_guard lock(mutex);
        int found = 0;
        for (const auto& line : lines)
            if (line.find(text) != std::string::npos) ++found;
        return found;
    }

private:
    static void capture(void* context, int, const char* line, int length)
    {
        auto* self = static_cast<Lines*>(context);
        std::lock_guard lock(self->mutex);
        self->lines.emplace_back(line, static_cast<size_t>(length));
    }
    std::mutex mutex;
    std::vector<std::string> lines;
    uint32_t saved = 0;
};

std::shared_ptr<NVTSAudioGraphMixerInput> mixInput(const std::string& id, bool application = false)
{
    auto input = std::make_shared<NVTSAudioGraphMixerInput>(
        application ? NVTSEngineItemTypeApplicationAudio : NVTSEngineItemTypeSystemDevice, id);
    input->SetIdentifier(id);
    return input;
}

UInt32 nodeCount(const NVTSAudioEngineGraph& graph)
{
    UInt32 count = 0;
    AUGraphGetNodeCount(graph.mGraph, &count);
    return count;
}

std::vector<int> buses(const NVTSAudioEngineGraph& graph)
{
    std::vector<int> result;
    for (const auto& input : graph.mInputs) result.push_back(input.mBus);
    return result;
}

// Two-channel list over caller-owned storage.
struct StereoList {
    explicit StereoList(UInt32 frames) : left(frames), right(frames)
    {
        list.mNumberBuffers = 2;
        list.mBuffers[0] = {1, frames * 4, left.data()};
        list.mBuffers[1] = {1, frames * 4, right.data()};
    }
    AudioBufferList* get() { return reinterpret_cast<AudioBufferList*>(&list); }
    void fill(float value)
    {
        std::fill(left.begin(), left.end(), value);
        std::fill(right.begin(), right.end(), value);
    }
    std::vector<float> left, right;
    struct {
        UInt32 mNumberBuffers;
        AudioBuffer mBuffers[2];
    } list;
};

class AudioEngineGraphTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppKitSimulation::reset();
        kit::reset();
        audio::reset();
        AudioToolboxSimulation::reset();
        DispatchSimulation::drainMainQueue();
        audio::useDrivenClock();
        // Every test's driven clock starts at the same second: so does the audio-thread log's
        // budget of lines for it, which earlier tests' lines would otherwise have used up.
        NVAVDeferredLog::ResetBudget();
        auto spec = audio::headphones();
        spec.sampleRate = 48000;
        output = audio::addDevice(spec);
        delegate->addOutput("out", std::to_string(output));
        AllocationCounting::resetTotal();
    }
    void TearDown() override
    {
        graphs.clear();
        NVTSDeviceObserverAppAudio::DeactiveAllAppAudioDevices();
        pump();
        audio::reset();
        kit::reset();
        audio::useRealTime();
        AppKitSimulation::reset();
        NVAVDeferredLog::Flush();
    }

    NVTSAudioEngineGraph& make(const std::vector<std::shared_ptr<NVTSAudioGraphMixerInput>>& inputs,
                               const std::string& outputID = "out")
    {
        graphs.push_back(std::make_unique<NVTSAudioEngineGraph>(
            inputs, outputID, "com.norvane.mix.local", [this](const std::string& id) { restarts.push_back(id); },
            delegate));
        return *graphs.back();
    }
    // A microphone whose every channel plays the generator's value for each frame.
    AudioObjectID addMicrophone(const std::string& id, Float64 rate, UInt32 channels, std::function<float(Float64)> wave)
    {
        auto spec = audio::usbMicrophone(id, id);
        spec.sampleRate = rate;
        spec.inputChannels = channels;
        const AudioObjectID device = audio::addDevice(spec);
        audio::feedInput(device, [wave](float* frames, UInt32 count, UInt32 ch, Float64 sampleTime) {
            AllocationCounting::countOnThisThread(true);
            for (UInt32 f = 0; f < count; ++f)
                for (UInt32 c = 0; c < ch; ++c) frames[size_t(f) * ch + c] = wave(sampleTime + f);
        });
        delegate->addInput(id, std::to_string(device));
        return device;
    }
    void countOutputThread()
    {
        audio::onEveryCycle(output, [] { AllocationCounting::countOnThisThread(true); });
    }
    // The main thread's share: the graphs' requests and the main queue.
    void pump()
    {
        CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, false);
        DispatchSimulation::drainMainQueue();
    }

    std::shared_ptr<GraphTestDelegate> delegate = std::make_shared<GraphTestDelegate>();
    AudioObjectID output = 0;
    std::vector<std::string> restarts;
    std::vector<std::unique_ptr<NVTSAudioEngineGraph>> graphs;
};

TEST_F(AudioEngineGraphTest, BuildsStartsAndStops) {
    addMicrophone("mic", 48000, 2, [](Float64) { return 0.0f; });
    auto& graph = make({mixInput("mic"), mixInput("com.example.player", true)});
    EXPECT_EQ(buses(graph), (std::vector<int>{0, 1, -1, -1, -1, -1, -1, -1, -1}));
    EXPECT_EQ(nodeCount(graph), 6u);  // mixer, output, and varispeed and converter of each slot
    EXPECT_EQ(graph.mCurrentOutputDeviceID, "out");
    EXPECT_FALSE(graph.mInputs[0].mIsAppInput);
    EXPECT_TRUE(graph.mInputs[1].mIsAppInput);
    EXPECT_EQ(graph.mInputs[1].mInputDevice.mDeviceID, kAppInputDeviceID);
    // Input and output buffers of 512 frames, no safety offsets.
    EXPECT_EQ(graph.mInputs[0].mInToOutSampleOffset, 1024.0);

    EXPECT_FALSE(graph.isRunning());
    EXPECT_EQ(graph.stop(), noErr);  // not running: nothing to stop
    EXPECT_EQ(graph.start(), noErr);
    EXPECT_TRUE(graph.isRunning());
    Boolean running = false;
    UInt32 size = sizeof(UInt32);
    UInt32 value = 0;
    AudioUnitGetProperty(graph.mInputs[0].mInputUnit, kAudioOutputUnitProperty_IsRunning, kAudioUnitScope_Global, 0,
                         &value, &size);
    EXPECT_EQ(value, 1u);  // the device input's unit captures
    AudioUnitGetProperty(graph.mInputs[1].mInputUnit, kAudioOutputUnitProperty_IsRunning, kAudioUnitScope_Global, 0,
                         &value, &size);
    EXPECT_EQ(value, 0u);  // an application input's unit never starts
    {
        Lines lines;
        graph.mInputs[0].mFirstInputTime = 5;
        EXPECT_EQ(graph.start(), noErr);  // already running: nothing touched
        EXPECT_EQ(graph.mInputs[0].mFirstInputTime, 5.0);
    }
    ASSERT_TRUE(audio::advanceClock(50 * kMs));
    EXPECT_EQ(graph.stop(), noErr);
    EXPECT_EQ(AUGraphIsRunning(graph.mGraph, &running), noErr);
    EXPECT_FALSE(running);
    EXPECT_EQ(graph.mInputs[0].mFirstInputTime, -1.0);
    EXPECT_EQ(graph.mInputs[0].mFirstOutputTime, -1.0);

    // Destroyed while running: the teardown stops it first.
    EXPECT_EQ(graph.start(), noErr);
    ASSERT_TRUE(audio::advanceClock(20 * kMs));
    graphs.clear();
    ASSERT_TRUE(audio::advanceClock(20 * kMs));
}

TEST_F(AudioEngineGraphTest, AnEmptyGraphAndTheFirstNineInputs) {
    auto& empty = make({});
    EXPECT_EQ(nodeCount(empty), 2u);
    EXPECT_EQ(empty.start(), noErr);
    EXPECT_TRUE(empty.isRunning());

    std::vector<std::shared_ptr<NVTSAudioGraphMixerInput>> inputs;
    for (int i = 0; i < 11; ++i) inputs.push_back(mixInput("app" + std::to_string(i), true));
    auto& full = make(inputs);
    EXPECT_EQ(buses(full), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(full.GetIndexOfInputWithID("app9"), -1);
    EXPECT_EQ(full.start(), noErr);  // application inputs only: no input unit starts
}

TEST_F(AudioEngineGraphTest, AnUnknownOutputBuildsNoSlot) {
    addMicrophone("mic", 48000, 2, [](Float64) { return 0.0f; });
    const std::vector<std::shared_ptr<NVTSAudioGraphMixerInput>> inputs{mixInput("mic"), mixInput("app", true)};
    struct Case {
        const char* name;
        std::string output;
        std::string path;
    } cases[] = {{"unknown", "nowhere", ""}, {"empty path", "empty", ""}, {"not numeric", "text", "12ab"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        delegate->addOutput("empty", "");
        delegate->addOutput("text", "12ab");
        Lines lines;
        auto& graph = make(inputs, c.output);
        EXPECT_EQ(lines.count("Cannot Init NVTSAudioEngineGraph"), 1);
        EXPECT_EQ(lines.count("CoreAudio error in setOutputDeviceID: -1"), 1);
        EXPECT_EQ(buses(graph), std::vector<int>(9, -1));
        EXPECT_TRUE(graph.mCurrentOutputDeviceID.empty());
        EXPECT_EQ(graph.mInputs[0].mInputID, "mic");  // filled, never connected
        graph.start();  // the unfinished graph's own answer; nothing to check but that it is safe
    }
    // A graph whose delegate is gone resolves nothing either.
    std::weak_ptr<NVTSAudioEngineDelegate> gone;
    EXPECT_EQ(NVTSAudioEngineGraph::GetAudioDeviceIDForOutputDeviceID(gone, "out"), 0u);
}

TEST_F(AudioEngineGraphTest, InputsComeAndGoWhileRunning) {
    const AudioObjectID mic = addMicrophone("mic", 48000, 2, [](Float64 t) { return float(std::sin(t * 0.05)) * 0.5f; });
    (void)mic;
    auto& graph = make({});
    ASSERT_EQ(graph.start(), noErr);
    countOutputThread();
    for (int i = 0; i < 9; ++i) EXPECT_EQ(graph.AddInput(mixInput("app" + std::to_string(i), true)), noErr);
    EXPECT_EQ(buses(graph), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(nodeCount(graph), 20u);
    EXPECT_EQ(graph.AddInput(mixInput("tenth", true)), noErr);  // ignored
    EXPECT_EQ(graph.GetIndexOfInputWithID("tenth"), -1);
    ASSERT_TRUE(audio::advanceClock(30 * kMs));

    EXPECT_EQ(graph.RemoveInputWithID("app3"), noErr);
    EXPECT_EQ(graph.mInputs[3].mBus, -1);
    EXPECT_TRUE(graph.mInputs[3].mInputID.empty());
    EXPECT_EQ(graph.mInputs[3].mAppRingBuffer, nullptr);
    EXPECT_EQ(nodeCount(graph), 18u);  // its varispeed and converter went too
    EXPECT_EQ(graph.RemoveInputWithID("not there"), noErr);

    // The lowest free slot; a device input starts capturing at once.
    EXPECT_EQ(graph.AddInput(mixInput("mic")), noErr);
    EXPECT_EQ(graph.GetIndexOfInputWithID("mic"), 3);
    EXPECT_EQ(graph.mInputs[3].mBus, 3);
    EXPECT_FALSE(graph.mInputs[3].mIsAppInput);
    ASSERT_TRUE(audio::advanceClock(100 * kMs));
    EXPECT_GE(graph.mInputs[3].mFirstInputTime, 0.0);

    for (const auto& id : {"mic", "app0", "app1", "app2", "app4", "app5", "app6", "app7", "app8"}) {
        EXPECT_EQ(graph.RemoveInputWithID(id), noErr) << id;
        ASSERT_TRUE(audio::advanceClock(5 * kMs));
    }
    EXPECT_EQ(buses(graph), std::vector<int>(9, -1));
    EXPECT_EQ(nodeCount(graph), 2u);
    EXPECT_EQ(AllocationCounting::total(), 0);
}

// Drift correction driven cycle by cycle: the graph is built but not started, the devices run
// without procs so that their clocks answer, and the test plays the render thread.
class DriftCorrectionTest : public AudioEngineGraphTest {
protected:
    void SetUp() override
    {
        AudioEngineGraphTest::SetUp();
        mic = addMicrophone("mic", 48000, 2, [](Float64) { return 0.5f; });
        graph = &make({mixInput("mic")});
        ASSERT_EQ(AudioDeviceStart(mic, nullptr), noErr);
        ASSERT_EQ(AudioDeviceStart(output, nullptr), noErr);
        slot = &graph->mInputs[0];
        ASSERT_NE(slot->mRingBuffer, nullptr);
        // The ring holds frames 10,000 to 14,096.
        StereoList block(512);
        block.fill(0.5f);
        for (SInt64 t = 10000; t < 14096; t += 512) ASSERT_EQ(slot->mRingBuffer->Store(block.get(), 512, t), 0);
        slot->mFirstInputTime = 0;
        slot->mFirstOutputTime = 0;
        slot->mInToOutSampleOffset = 0;
    }
    void TearDown() override
    {
        AudioDeviceStop(mic, nullptr);
        AudioDeviceStop(output, nullptr);
        AudioEngineGraphTest::TearDown();
    }
    // One render cycle reading from the ring at the read time, after an input cycle unless the
    // input missed it; answers the offset's change.
    Float64 cycle(Float64 readTime, bool afterInput = true)
    {
        if (afterInput) ++slot->mInputCycles;
        // The output's time goes on; the read is put where the cycle is to read.
        AudioTimeStamp time{};
        time.mSampleTime = outputTime;
        outputTime += 512;
        slot->mInToOutSampleOffset = time.mSampleTime - readTime;
        const Float64 before = slot->mInToOutSampleOffset;
        time.mHostTime = ++hostTime;  // every call a cycle of its own
        data.fill(1.0f);
        AudioUnitRenderActionFlags flags = 0;
        AllocationCounter counter;
        EXPECT_EQ(NVTSAudioEngineGraph::outputProc(slot, &flags, &time, 0, 512, data.get()), noErr);
        EXPECT_EQ(counter.count(), 0);
        return slot->mInToOutSampleOffset - before;
    }
    AudioObjectID mic = 0;
    NVTSAudioEngineGraph* graph = nullptr;
    NVTSAudioEngineGraphInput* slot = nullptr;
    StereoList data{512};
    UInt64 hostTime = 0;
    Float64 outputTime = 100000;
};

// A read off the ring moves the read position to where the read would have left the margin
// behind the newest frame: no steps of a fixed size, no cycles of catching up. Ahead of the
// newest frame it moves once that happens again within a few input cycles.
TEST_F(DriftCorrectionTest, OffsetFollowsTheRing) {
    const Float64 start = 10000, end = 14096, margin = NVTSAudioEngineGraph::kLatencyMarginFrames;
    EXPECT_EQ(cycle(start + 1000), 0.0);  // inside: no change
    EXPECT_EQ(data.left[0], 0.5f);
    EXPECT_EQ(slot->mBufferErrorCount, 0);
    EXPECT_EQ(slot->mReadJumps, 0u);

    // No input cycle since the last output cycle, and more read since one than an input cycle
    // (none measured here): the input missed its cycle. The read stays; what the ring lacks is
    // silence.
    EXPECT_EQ(cycle(end - 512 + 300, false), 0.0);
    EXPECT_EQ(data.left[211], 0.5f);
    EXPECT_EQ(data.left[212], 0.0f);
    EXPECT_EQ(slot->mReadJumps, 0u);

    // Past the newest frame once in a while: a late input, a gap; the read stays. Again within a
    // few input cycles: the input's cycles come at another phase, and the read moves.
    EXPECT_EQ(cycle(end - 512 + 300), 0.0);           // ends 300 past the end
    EXPECT_EQ(slot->mReadJumps, 0u);
    EXPECT_EQ(cycle(end - 512 + 50), 50.0 + margin);  // ends 50 past it

    EXPECT_EQ(cycle(start - 1000), -(end - 512 - margin - (start - 1000)));  // way behind: to the newest
    EXPECT_EQ(data.left[0], 0.0f);
    EXPECT_EQ(data.right[511], 0.0f);
    EXPECT_EQ(slot->mBufferErrorCount, 1);

    EXPECT_EQ(cycle(end + 10), 0.0);  // way ahead, once: silence, one more error
    EXPECT_EQ(data.left[0], 0.0f);
    EXPECT_EQ(slot->mBufferErrorCount, 2);
    EXPECT_EQ(cycle(end + 10), 10.0 + 512 + margin);  // and again: to the newest
    EXPECT_EQ(slot->mBufferErrorCount, 3);
    EXPECT_EQ(slot->mReadJumps, 3u);
    EXPECT_EQ(cycle(start), 0.0);  // a good fetch clears the count
    EXPECT_EQ(slot->mBufferErrorCount, 0);
}

// The output's time goes back (its time line taken over by another clock): the read is anchored
// anew once the input has run two cycles, a cycle and the margin behind the newest frame.
TEST_F(DriftCorrectionTest, OutputTimeThatGoesBackIsAnchoredAnew) {
    const Float64 end = 14096, margin = NVTSAudioEngineGraph::kLatencyMarginFrames;
    cycle(11000);
    cycle(11512);
    EXPECT_FALSE(slot->mMeasuring);
    outputTime -= 731 + 1024;
    cycle(12024);
    EXPECT_TRUE(slot->mMeasuring);
    Float64 readStart = 0;
    for (int i = 0; i < 4 && slot->mMeasuring; ++i) {
        const Float64 at = outputTime;
        cycle(12536 + 512 * i);
        readStart = at - slot->mInToOutSampleOffset;
    }
    EXPECT_FALSE(slot->mMeasuring);
    EXPECT_EQ(readStart, end - 512 - margin);
    EXPECT_EQ(slot->mReadJumps, 1u);
}

// Anchored while the input's cycle was longer than the output's (or taken to be: a cycle of the
// old length that came late after a change): the read leaves that cycle behind the newest frame.
// Once the input's cycles are shorter by more than the margin, it is anchored anew for them.
TEST_F(DriftCorrectionTest, AnInputCycleShorterThanTheAnchorsIsAnchoredAnew) {
    const Float64 end = 14096, margin = NVTSAudioEngineGraph::kLatencyMarginFrames;
    const auto anchoredReadStart = [&] {
        Float64 readStart = 0;
        for (int i = 0; i < 6 && slot->mMeasuring; ++i) {
            const Float64 at = outputTime;
            cycle(at - slot->mInToOutSampleOffset);
            readStart = at - slot->mInToOutSampleOffset;
        }
        EXPECT_FALSE(slot->mMeasuring);
        return readStart;
    };
    slot->mInputCycleFrames = 2048;
    slot->mReanchor = true;
    cycle(11000);
    ASSERT_TRUE(slot->mMeasuring);
    EXPECT_EQ(anchoredReadStart(), end - 2048 - margin);

    slot->mInputCycleFrames = 2048 - UInt32(margin);  // within the margin: kept
    cycle(outputTime - slot->mInToOutSampleOffset);
    EXPECT_FALSE(slot->mMeasuring);
    slot->mInputCycleFrames = 512;
    cycle(outputTime - slot->mInToOutSampleOffset);
    ASSERT_TRUE(slot->mMeasuring);
    EXPECT_EQ(anchoredReadStart(), end - 512 - margin);
}

// An output that rests while its input runs on (a published node between two recorders), its
// input's cycles and its own driven one at a time, on the driven clock that stands still: each
// input cycle is stamped a cycle before the graph cycle it ends in (its first frame's time).
class ResumeTest : public DriftCorrectionTest {
protected:
    void SetUp() override {
        DriftCorrectionTest::SetUp();
        AudioTimeStamp now{};
        ASSERT_EQ(AudioDeviceGetCurrentTime(mic, &now), noErr);
        clock = std::floor(now.mSampleTime);
        slot->mInputCycleFrames = 512;
        slot->mSampleRate = 48000;
        block.fill(0.5f);
    }
    // The input's cycles while the output rested, the last one in at the input's clock.
    void rest(int cycles) {
        newest = clock - cycles * 512;
        for (int i = 0; i < cycles; ++i, graphCycle += kCycleNanos) inputCycle();
        graphCycle -= kCycleNanos;  // the last one's graph cycle is the output's next
    }
    void inputCycle() {
        ASSERT_EQ(slot->mRingBuffer->Store(block.get(), 512, SInt64(newest)), 0);
        newest += 512;
        ++slot->mInputCycles;
        slot->mInputCycleHostTime = graphCycle - kCycleNanos;
    }
    // The read's start in this cycle.
    Float64 outputCycle(UInt32 frames) {
        AudioTimeStamp time{};
        time.mSampleTime = outputTime;
        time.mHostTime = graphCycle;
        AudioUnitRenderActionFlags flags = 0;
        data.list.mBuffers[0].mDataByteSize = data.list.mBuffers[1].mDataByteSize = frames * 4;
        AllocationCounter counter;
        EXPECT_EQ(NVTSAudioEngineGraph::outputProc(slot, &flags, &time, 0, frames, data.get()), noErr);
        EXPECT_EQ(counter.count(), 0);
        const Float64 readStart = outputTime - slot->mInToOutSampleOffset;
        outputTime += frames;
        return readStart;
    }
    // A graph cycle with the input in first; the read's start.
    Float64 graphCycleInputFirst() {
        inputCycle();
        const Float64 readStart = outputCycle(512);
        graphCycle += kCycleNanos;
        return readStart;
    }

    static constexpr Float64 kMargin = NVTSAudioEngineGraph::kLatencyMarginFrames;
    static constexpr UInt64 kCycleNanos = 512 * UInt64(1000000000) / 48000;
    Float64 clock = 0;
    Float64 newest = 0;
    UInt64 graphCycle = UInt64(1) << 40;  // the host time the graph cycle under way began at
    StereoList block{512}, data{2048};
};

// It resumes at once, a cycle and the margin behind the newest frame. Its first cycle may read
// more than a cycle (the node's resampler primes, a catch-up after its time line leapt): the read
// is anchored for the cycles after it, at the delay of a start, whatever that first cycle read.
TEST_F(ResumeTest, TheDelayOfAStartWhateverTheFirstCycleReads) {
    for (const UInt32 first : {512u, 768u, 1024u}) {
        SCOPED_TRACE(first);
        rest(8);
        const Float64 firstRead = outputCycle(first);
        graphCycle += kCycleNanos;
        if (first == 512) {
            EXPECT_EQ(firstRead, newest - 512 - kMargin);  // played at once
        }
        Float64 readStart = 0;
        for (int i = 0; i < 4; ++i) readStart = graphCycleInputFirst();
        EXPECT_FALSE(slot->mMeasuring);
        EXPECT_EQ(readStart, newest - 512 - kMargin);
    }
}

// The graph may run the output before its input in the cycle its read is measured in: the
// input's frames of that cycle are not in yet (its last time stamp two cycles before the
// output's, not one). The measure waits for a cycle with the input in first, so the read keeps
// the delay of a start instead of one cycle more for good.
TEST_F(ResumeTest, TheMeasureWaitsForACycleWithTheInputInFirst) {
    rest(8);
    EXPECT_EQ(outputCycle(512), newest - 512 - kMargin);
    graphCycle += kCycleNanos;
    graphCycleInputFirst();
    // Twice the output first (the second is the cycle measured).
    for (int i = 0; i < 2; ++i, graphCycle += kCycleNanos) {
        outputCycle(512);
        inputCycle();
    }
    Float64 readStart = 0;
    for (int i = 0; i < 4; ++i) readStart = graphCycleInputFirst();
    EXPECT_FALSE(slot->mMeasuring);
    EXPECT_EQ(readStart, newest - 512 - kMargin);
}

TEST_F(DriftCorrectionTest, FiftyWayOffCyclesAskForOneRebuild) {
    for (int i = 0; i < 49; ++i) cycle(0);
    cycle(11000);
    for (int i = 0; i < 49; ++i) cycle(0);
    pump();
    EXPECT_TRUE(restarts.empty());
    EXPECT_EQ(slot->mBufferErrorCount, 49);

    Lines lines;
    cycle(0);
    cycle(0);
    pump();
    pump();
    EXPECT_EQ(restarts, std::vector<std::string>{""});
    EXPECT_EQ(lines.count("too many buffer errors, restarting audio graph com.norvane.mix.local"), 1);
    for (int i = 0; i < 5; ++i) cycle(0);
    pump();
    EXPECT_EQ(restarts.size(), 1u);
}

TEST_F(DriftCorrectionTest, VarispeedFollowsTheClockRatio) {
    audio::setRateScalar(mic, 1.002);
    audio::setRateScalar(output, 0.999);
    cycle(11000);
    AudioUnitParameterValue rate = 0;
    ASSERT_EQ(AudioUnitGetParameter(slot->mVarispeedNode->mAudioUnit, kVarispeedParam_PlaybackRate,
                                    kAudioUnitScope_Global, 0, &rate),
              noErr);
    EXPECT_FLOAT_EQ(rate, float(1.002 / 0.999));

    // Before the input ran: silence and no correction.
    slot->mFirstInputTime = -1;
    EXPECT_EQ(cycle(0), 0.0);
    EXPECT_EQ(data.left[0], 0.0f);
    EXPECT_EQ(slot->mBufferErrorCount, 0);
}

TEST_F(AudioEngineGraphTest, ApplicationBlocksAndTheirRate) {
    auto& graph = make({mixInput("com.example.player", true)});
    NVTSAudioEngineGraphInput& slot = graph.mInputs[0];
    ASSERT_NE(slot.mAppRingBuffer, nullptr);
    EXPECT_EQ(slot.mAppRingBuffer->GetCapacityFrames(), 512000u);  // 1000 output buffers of 512 frames
    EXPECT_EQ(NVTSAudioEngineGraph::AppRingCapacityFrames(1024), 960000u);
    // An output without a buffer size (the property unreadable) or a tiny one: still many capture
    // blocks of 512 frames, so the reader never reads where the writer writes.
    EXPECT_EQ(NVTSAudioEngineGraph::AppRingCapacityFrames(0), 512000u);
    EXPECT_EQ(NVTSAudioEngineGraph::AppRingCapacityFrames(1), 512000u);

    // As in the program, the event loop serves the main run loop through its wake-up: the capture
    // thread hands the rate and the restart over with neither an allocation nor a lock.
    static std::atomic<int> wakeups{0};
    wakeups = 0;
    CFSimulation::setMainRunLoopWakeup([](void*) { wakeups.fetch_add(1); }, nullptr);
    struct Unhook {
        ~Unhook() { CFSimulation::setMainRunLoopWakeup(nullptr, nullptr); }
    } unhook;
    StereoList block(512);
    block.fill(0.25f);
    {
        AllocationCounter counter;
        LockCounter locks;
        NVTSAudioEngineGraph::ARKAudioDataReceivedCallback(block.get(), 512, 48000, 0, &slot);
        EXPECT_EQ(counter.count(), 0);
        EXPECT_EQ(locks.count(), 0);
    }
    EXPECT_GT(wakeups.load(), 0);
    EXPECT_EQ(slot.mAppSampleRate, 48000.0);
    pump();  // the rate reaches the slot's units on the main thread
    EXPECT_EQ(slot.mSampleRate, 48000.0);
    EXPECT_TRUE(restarts.empty());

    Lines lines;
    {
        AllocationCounter counter;
        LockCounter locks;
        NVTSAudioEngineGraph::ARKAudioDataReceivedCallback(block.get(), 512, 44100, 0, &slot);
        NVTSAudioEngineGraph::ARKAudioDataReceivedCallback(block.get(), 512, 44100, 0, &slot);
        EXPECT_EQ(counter.count(), 0);
        EXPECT_EQ(locks.count(), 0);
    }
    EXPECT_EQ(slot.mAppRingBuffer->RemainingFrames(), 1536u);  // stored at the old rate all the same
    pump();
    EXPECT_EQ(restarts, std::vector<std::string>{"com.example.player"});
    NVAVDeferredLog::Flush();
    EXPECT_EQ(lines.count("NVTSAudioEngineGraph: new buffer sample rate 44100.000000 does not match old sample "
                          "rate 48000.000000 for input com.example.player, restarting Audio Graph "),
              2);
}

TEST_F(AudioEngineGraphTest, ACapturedApplicationPlays) {
    kit::Audio tone;
    tone.signal = kit::Signal::Tone;
    tone.toneFrequency = 1000;
    tone.toneAmplitude = 0.5f;
    audio::setDefaultDevice(kAudioHardwarePropertyDefaultOutputDevice, output);
    kit::launchApplication({"com.example.player", "Player"}, tone);
    pump();
    audio::captureOutput(output, 48000);
    auto& graph = make({mixInput("com.example.player", true)});
    // A second callback on the capture thread switches counting on there.
    static int context;
    NVTSDeviceObserverAppAudio::ActivateAppAudioDevice(
        "com.example.player", [](AudioBufferList*, UInt64, Float64, int64_t, void*) {
            AllocationCounting::countOnThisThread(true);
        },
        &context, "counter");
    graph.SetOutputVolume(1.0f);
    countOutputThread();
    ASSERT_EQ(graph.start(), noErr);
    ASSERT_TRUE(audio::advanceClock(20 * kMs));
    pump();
    AllocationCounting::resetTotal();
    ASSERT_TRUE(audio::advanceClock(500 * kMs));
    pump();
    EXPECT_EQ(AllocationCounting::total(), 0);
    EXPECT_EQ(graph.mInputs[0].mAppSampleRate, 48000.0);

    const auto played = audio::capturedOutput(output);
    ASSERT_GE(played.size(), 2u * 9600);
    double sum = 0;
    for (size_t i = played.size() - 2 * 4800; i < played.size(); ++i) sum += double(played[i]) * played[i];
    EXPECT_NEAR(std::sqrt(sum / (2 * 4800)), 0.5 / std::sqrt(2.0), 0.03);
    EXPECT_TRUE(restarts.empty());
}

TEST_F(AudioEngineGraphTest, LevelsOfInputsAndTheirSum) {
    addMicrophone("a", 48000, 2, [](Float64) { return 0.1f; });     // -20 dB
    addMicrophone("b", 48000, 2, [](Float64) { return 0.1f; });     // -20 dB
    addMicrophone("c", 48000, 2, [](Float64) { return 0.001f; });   // -60 dB
    auto& graph = make({mixInput("a"), mixInput("b"), mixInput("c")});
    double left = -1, right = -1;
    graph.GetLevelsForInput("a", left, right);
    EXPECT_EQ(left, 0.0);  // not running: no reading
    graph.GetCombinedLevelsForInputs({"a", "b"}, left, right);
    EXPECT_EQ(left, 0.0);

    graph.SetOutputVolume(1.0f);
    countOutputThread();
    ASSERT_EQ(graph.start(), noErr);
    ASSERT_TRUE(audio::advanceClock(300 * kMs));
    // A meter shows the last cycle; a cycle whose read is corrected shows a part of silence, so
    // each level is the median of a few cycles' readings.
    const auto median = [&](auto read) {
        std::vector<std::pair<double, double>> values;
        for (int i = 0; i < 9; ++i) {
            double l = 0, r = 0;
            read(l, r);
            values.emplace_back(l, r);
            EXPECT_TRUE(audio::advanceClock(11 * kMs));
        }
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    auto [aLeft, aRight] = median([&](double& l, double& r) { graph.GetLevelsForInput("a", l, r); });
    EXPECT_NEAR(aLeft, 0.6, 0.002);
    EXPECT_NEAR(aRight, 0.6, 0.002);
    auto [sumLeft, sumRight] =
        median([&](double& l, double& r) { graph.GetCombinedLevelsForInputs({"a", "b"}, l, r); });
    EXPECT_NEAR(sumLeft, 0.66, 0.002);
    EXPECT_NEAR(sumRight, 0.66, 0.002);
    graph.GetLevelsForInput("c", left, right);
    EXPECT_EQ(left, 0.0);
    graph.GetCombinedLevelsForInputs({"unknown"}, left, right);
    EXPECT_EQ(left, 0.0);
    graph.GetLevelsForOutput(left, right);
    EXPECT_GT(left, 0.6);

    graph.SetGainForInputWithIdentifier("a", 0.5);
    EXPECT_GT(graph.GetGainForInputAtIndex(0), 0.0f);
    EXPECT_LT(graph.GetGainForInputAtIndex(0), 0.5f);  // the gain curve
    EXPECT_EQ(graph.GetGainForInputAtIndex(5), 0.0f);
    {
        Lines lines;
        graph.SetGainForInputWithIdentifier("", 0.5);  // matches a free slot
        EXPECT_EQ(lines.count("input for  not connected to input index yet"), 1);
    }
    EXPECT_EQ(AllocationCounting::total(), 0);
    ASSERT_EQ(graph.stop(), noErr);
    graph.GetLevelsForInput("a", left, right);
    EXPECT_EQ(left, 0.0);
    graph.GetCombinedLevelsForInputs({"a", "b"}, left, right);
    EXPECT_EQ(left, 0.0);
}

TEST_F(AudioEngineGraphTest, DiagramText) {
    auto& graph = make({});
    graph.SetOutputVolume(0.5f);
    EXPECT_EQ(graph.GetD2DescriptionString("A", "mix", ""), "NVTSAudioEngineGraph_A {\noutput_A: out(Volume : 0.500000)\n}\n");
    EXPECT_EQ(graph.GetD2DescriptionString("A", "mix", "Primary Graph"),
              "NVTSAudioEngineGraph_A: Primary Graph(AUGraph is not running) {\noutput_A: out(Volume : 0.500000)\n}\n");
    ASSERT_EQ(graph.start(), noErr);
    const std::string text = graph.GetD2DescriptionString("A", "mix", "Primary Graph");
    EXPECT_TRUE(std::regex_match(text, std::regex("NVTSAudioEngineGraph_A: Primary Graph\\(AUGraph is running with load "
                                                  "[0-9]+\\.[0-9]{6}\\) \\{\noutput_A: out\\(Volume : 0.500000\\)\n\\}\n")))
        << text;
}

// A graph that goes stops parameter listening on its effect nodes (their units go with it),
// but leaves what a newer graph of the same name registered for the input.
TEST_F(AudioEngineGraphTest, TeardownEndsParameterListeningOnItsOwnNodesOnly) {
    addMicrophone("mic", 48000, 2, [](Float64) { return 0.0f; });
    auto* communication = NVTSPluginParameterCommunication::getPluginParameterCommunicationInstance();
    // A converter node stands in for an effect node of the slot's chain.
    const auto effectNode = [](NVTSAudioEngineGraph& graph) {
        auto node = std::make_shared<NVTSAudioEngineGraphNode>("Effect");
        EXPECT_EQ(NVTSAudioEngineGraph::AddGraphNode(graph.mGraph, kAudioUnitType_FormatConverter,
                                                     kAudioUnitSubType_AUConverter, kAudioUnitManufacturer_Apple, node),
                  noErr);
        node->mFilterID = "fx";
        graph.mInputs[0].mFilterNodes = {node};
        return node;
    };
    auto& old = make({mixInput("mic")});
    effectNode(old);
    communication->startListeningToParametersForFiltersFromInput("mic", &old.mInputs[0].mFilterNodes, old.mGraphName);
    graphs.clear();
    EXPECT_EQ(communication->getGraphNodeWithMixerIDAndInputID("com.norvane.mix.local", "mic", "fx"), nullptr);

    auto& first = make({mixInput("mic")});
    effectNode(first);
    auto& second = make({mixInput("mic")});  // rebuilt before the first goes
    const auto newNode = effectNode(second);
    communication->startListeningToParametersForFiltersFromInput("mic", &second.mInputs[0].mFilterNodes,
                                                                 second.mGraphName);
    graphs.erase(graphs.begin());
    EXPECT_EQ(communication->getGraphNodeWithMixerIDAndInputID("com.norvane.mix.local", "mic", "fx"), newNode);
    EXPECT_EQ(second.RemoveInputWithID("mic"), noErr);  // removing the input ends it too
    EXPECT_EQ(communication->getGraphNodeWithMixerIDAndInputID("com.norvane.mix.local", "mic", "fx"), nullptr);
}

// Lines of audio threads: queued without allocating, at most kLinesPerSecond per second of
// host time, written when drained, with a count of those left out.
TEST_F(AudioEngineGraphTest, AudioThreadLinesAreRateLimited) {
    NVAVDeferredLog::Flush();
    Lines lines;
    const uint64_t droppedBefore = NVAVDeferredLog::DroppedLines();
    DispatchSimulation::advanceClock(1000 * kMs);  // a fresh second
    {
        AllocationCounter counter;
        for (int i = 0; i < 25; ++i)
            NVAVDeferredLog::Post(eDbgPrintLevelError, NPL_DBG_PRODUCT, "AudioGraph", "render", "line %d", i);
        EXPECT_EQ(counter.count(), 0);
    }
    EXPECT_EQ(lines.count("line "), 0);  // nothing written on the posting thread
    NVAVDeferredLog::Start();
    EXPECT_EQ(NVAVDeferredLog::Flush(), NVAVDeferredLog::kLinesPerSecond);
    EXPECT_EQ(lines.count("line 19"), 1);
    EXPECT_EQ(lines.count("line 20"), 0);
    EXPECT_EQ(NVAVDeferredLog::DroppedLines() - droppedBefore, 5u);
    EXPECT_EQ(lines.count("5 audio-thread log lines left out"), 1);

    DispatchSimulation::advanceClock(1000 * kMs);
    NVAVDeferredLog::Post(eDbgPrintLevelError, NPL_DBG_PRODUCT, "AudioGraph", "render", "next second");
    pump();  // the main run loop drains
    EXPECT_EQ(lines.count("next second"), 1);
}

// sox reads what the output played and reports its frequency and level.
std::map<std::string, double> soxStat(const std::vector<float>& interleavedStereo, int rate)
{
    const std::string path = testing::TempDir() + "graph-output-" + std::to_string(getpid()) + ".f32";
    {
        std::ofstream file(path, std::ios::binary);
        file.write(reinterpret_cast<const char*>(interleavedStereo.data()),
                   std::streamsize(interleavedStereo.size() * sizeof(float)));
    }
    const std::string command =
        "sox -t f32 -r " + std::to_string(rate) + " -c 2 " + path + " -n remix 1 stat 2>&1";
    std::map<std::string, double> values;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char line[256];
        while (std::fgets(line, sizeof(line), pipe)) {
            std::string text(line);
            const auto colon = text.find(':');
            if (colon == std::string::npos) continue;
            std::string key = text.substr(0, colon);
            key.erase(key.find_last_not_of(' ') + 1);
            values[key] = std::atof(text.c_str() + colon + 1);
        }
        pclose(pipe);
    }
    std::remove(path.c_str());
    return values;
}

TEST_F(AudioEngineGraphTest, AMicrophoneAt44kPlaysOnA48kOutput) {
    addMicrophone("mic", 44100, 1, [](Float64 t) { return 0.5f * float(std::sin(2 * M_PI * 1000.0 * t / 44100.0)); });
    audio::captureOutput(output, 48000 * 2);
    auto& graph = make({mixInput("mic")});
    graph.SetOutputVolume(1.0f);
    countOutputThread();
    ASSERT_EQ(graph.start(), noErr);
    ASSERT_TRUE(audio::advanceClock(1500 * kMs));
    pump();
    EXPECT_EQ(AllocationCounting::total(), 0);
    EXPECT_TRUE(restarts.empty());

    auto played = audio::capturedOutput(output);
    ASSERT_GE(played.size(), 2u * 48000);
    const std::vector<float> last(played.end() - 2 * 24000, played.end());
    const auto stat = soxStat(last, 48000);
    ASSERT_TRUE(stat.count("Rough   frequency")) << "sox gave no statistics";
    EXPECT_NEAR(stat.at("Rough   frequency"), 1000.0, 20.0);
    EXPECT_NEAR(stat.at("RMS     amplitude"), 0.5 / std::sqrt(2.0), 0.03);
    EXPECT_NEAR(stat.at("Maximum amplitude"), 0.5, 0.05);
}

// --- device cycles of any length, rate changes, latency ---------------------------------------

void setDeviceProperty(AudioObjectID device, AudioObjectPropertySelector selector, const void* value, UInt32 size)
{
    const AudioObjectPropertyAddress address{selector, kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain};
    ASSERT_EQ(AudioObjectSetPropertyData(device, &address, 0, nullptr, size, value), noErr);
}

void setCycle(AudioObjectID device, UInt32 frames)
{
    setDeviceProperty(device, kAudioDevicePropertyBufferFrameSize, &frames, sizeof(frames));
}

// A steady 441 Hz sine with a click every kClickPeriod frames: the clicks time the path, the
// sine shows gaps.
constexpr SInt64 kClickPeriod = 24000;
float clickTrain(Float64 t)
{
    const float sine = 0.25f * float(std::sin(2 * M_PI * 441.0 * t / 48000.0));
    return SInt64(t) % kClickPeriod == 0 ? 0.9f : sine;
}

// The frames (of the left channel) where a click begins.
std::vector<size_t> clicksIn(const std::vector<float>& stereo)
{
    std::vector<size_t> clicks;
    for (size_t f = 0; f < stereo.size() / 2; ++f)
        if (stereo[2 * f] > 0.6f && (clicks.empty() || f - clicks.back() > 1000)) clicks.push_back(f);
    return clicks;
}

// A click played at frame f left the microphone at the click period's multiple below it: both
// devices count frames from the same start on the same clock, so a plain link of the two is 0.
std::vector<SInt64> delaysOf(const std::vector<size_t>& clicks)
{
    std::vector<SInt64> delays;
    for (const size_t f : clicks) delays.push_back(SInt64(f) % kClickPeriod);
    return delays;
}

// The longest run of silent frames after the first sound.
size_t longestGap(const std::vector<float>& stereo)
{
    size_t longest = 0, run = 0;
    bool sounded = false;
    for (size_t f = 0; f < stereo.size() / 2; ++f) {
        const bool silent = std::abs(stereo[2 * f]) < 1e-4f;
        sounded = sounded || !silent;
        run = silent ? run + 1 : 0;
        if (sounded) longest = std::max(longest, run);
    }
    return longest;
}

// A microphone whose device is gone when the graph is built gets no slot (it was once made an
// application's capture that never plays); added once its device is back, it captures.
TEST_F(AudioEngineGraphTest, AnInputWhoseDeviceIsMissingJoinsWhenItIsBack) {
    auto& graph = make({mixInput("com.example.player", true), mixInput("mic")});
    EXPECT_EQ(graph.GetIndexOfInputWithID("mic"), -1);
    for (const auto& slot : graph.mInputs) EXPECT_FALSE(slot.mIsAppInput && slot.mInputID == "mic");
    ASSERT_EQ(graph.start(), noErr);
    EXPECT_EQ(graph.AddInput(mixInput("mic")), noErr);
    EXPECT_EQ(graph.GetIndexOfInputWithID("mic"), -1) << "still missing";

    const AudioObjectID mic = addMicrophone("mic", 48000, 2, [](Float64 t) { return float(std::sin(t * 0.05)) * 0.5f; });
    EXPECT_EQ(graph.AddInput(mixInput("mic")), noErr);
    const int slot = graph.GetIndexOfInputWithID("mic");
    ASSERT_GE(slot, 0);
    EXPECT_FALSE(graph.mInputs[slot].mIsAppInput);
    EXPECT_EQ(graph.mInputs[slot].mInputDevice.mDeviceID, mic);
    ASSERT_TRUE(audio::advanceClock(100 * kMs));
    EXPECT_GE(graph.mInputs[slot].mFirstInputTime, 0.0) << "the microphone captures";
}

// Device notices (a notice thread) arrive while the main thread fills and clears the slots of a
// running graph: the listener compares them with what the main thread handed it, never with the
// slots themselves (the thread sanitizer's build shows a listener that reads a slot being filled).
TEST_F(AudioEngineGraphTest, DeviceNoticesWhileInputsComeAndGo) {
    const AudioObjectID mic = addMicrophone("mic", 48000, 2, [](Float64) { return 0.0f; });
    addMicrophone("mic2", 48000, 2, [](Float64) { return 0.0f; });
    auto& graph = make({mixInput("mic")});
    ASSERT_EQ(graph.start(), noErr);
    std::atomic<bool> done{false};
    std::thread notices([&] {
        const AudioObjectPropertyAddress size{kAudioDevicePropertyBufferFrameSize, kAudioObjectPropertyScopeGlobal,
                                              kAudioObjectPropertyElementMain};
        for (int i = 0; !done.load(); ++i) {
            const UInt32 frames = i % 2 ? 256 : 512;
            AudioObjectSetPropertyData(i % 3 ? mic : output, &size, 0, nullptr, sizeof frames, &frames);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    for (int round = 0; round < 20; ++round) {
        EXPECT_EQ(graph.AddInput(mixInput("mic2")), noErr);
        EXPECT_EQ(graph.AddInput(mixInput("app", true)), noErr);
        ASSERT_TRUE(audio::advanceClock(2 * kMs));
        EXPECT_EQ(graph.RemoveInputWithID("app"), noErr);
        EXPECT_EQ(graph.RemoveInputWithID("mic2"), noErr);
    }
    done.store(true);
    notices.join();
    ASSERT_TRUE(audio::waitForNotifications());
    pump();
    EXPECT_EQ(buses(graph), (std::vector<int>{0, -1, -1, -1, -1, -1, -1, -1, -1}));
    // A rate change of the microphone still asks for one rebuild.
    const AudioObjectPropertyAddress nominal{kAudioDevicePropertyNominalSampleRate, kAudioObjectPropertyScopeGlobal,
                                             kAudioObjectPropertyElementMain};
    const Float64 rate = 44100;
    ASSERT_EQ(AudioObjectSetPropertyData(mic, &nominal, 0, nullptr, sizeof rate, &rate), noErr);
    ASSERT_TRUE(audio::waitForNotifications());
    for (int i = 0; i < 5 && restarts.empty(); ++i) pump();
    EXPECT_EQ(restarts.size(), 1u);
}

class DeviceCycleTest : public AudioEngineGraphTest {
protected:
    NVTSAudioEngineGraph& startMix(const std::string& micID, UInt32 cycle)
    {
        mic = addMicrophone(micID, 48000, 2, clickTrain);
        setCycle(mic, cycle);
        setCycle(output, cycle);
        audio::captureOutput(output, 48000 * 12);
        auto& graph = make({mixInput(micID)});
        graph.SetOutputVolume(1.0f);
        EXPECT_EQ(graph.start(), noErr);
        return graph;
    }
    AudioObjectID mic = 0;
};

// Cycles up to 8192 frames play (the units take slices of 1600 frames at most), and the delay
// from the microphone is at most two cycles and 2 ms, steady, with no jump of the read position
// (both devices on one clock).
TEST_F(DeviceCycleTest, EveryCycleLengthPlaysWithinTwoCycles) {
    for (const UInt32 cycle : {32u, 256u, 1024u, 2048u, 8192u}) {
        SCOPED_TRACE(cycle);
        graphs.clear();
        auto& graph = startMix("mic" + std::to_string(cycle), cycle);
        countOutputThread();
        ASSERT_TRUE(audio::advanceClock(2600 * kMs));
        graph.stop();
        audio::onEveryCycle(output, nullptr);
        EXPECT_EQ(AllocationCounting::total(), 0);
        const auto played = audio::capturedOutput(output);
        const auto delays = delaysOf(clicksIn(played));
        ASSERT_GE(delays.size(), 3u);
        for (const SInt64 delay : delays) {
            EXPECT_EQ(delay, delays.back());
            EXPECT_LE(delay, SInt64(2 * cycle + 96));
        }
        EXPECT_EQ(graph.mInputs[0].mReadJumps, 0u);
        std::printf("cycle %u: microphone to output %lld frames (%.2f ms)\n", cycle,
                    static_cast<long long>(delays.back()), delays.back() / 48.0);
        // From the first click on, the output is the microphone's signal, delayed and untouched.
        size_t mismatches = 0;
        for (size_t f = size_t(kClickPeriod); f < played.size() / 2; ++f)
            if (std::abs(played[2 * f] - clickTrain(Float64(SInt64(f) - delays.back()))) > 1e-4f) ++mismatches;
        EXPECT_EQ(mismatches, 0u);
    }
}

// The cycle changes while the mix plays: no gap longer than a cycle, and the delay follows the
// new cycle, one cycle and the margin on one clock (a read that ran past the newest frame as the
// cycles changed keeps no cycle more).
TEST_F(DeviceCycleTest, TheCycleChangesWhileRunning) {
    auto& graph = startMix("mic", 1024);
    struct Step {
        UInt32 cycle;
        uint64_t ms;
    };
    const Step steps[] = {{1024, 2000}, {256, 2000}, {2048, 2000}, {256, 2000}};
    std::vector<size_t> segmentEnds;
    for (const Step& step : steps) {
        setCycle(mic, step.cycle);
        setCycle(output, step.cycle);
        ASSERT_TRUE(audio::waitForNotifications());
        ASSERT_TRUE(audio::advanceClock(step.ms * kMs));
        segmentEnds.push_back(audio::capturedOutput(output).size() / 2);
    }
    graph.stop();
    const auto played = audio::capturedOutput(output);
    EXPECT_LE(longestGap(played), 2048u);
    std::printf("longest gap over the changes: %zu frames\n", longestGap(played));
    const auto clicks = clicksIn(played);
    size_t begin = 0;
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(steps[i].cycle);
        // The segment's last two clicks, once the read position settled.
        std::vector<size_t> inSegment;
        for (const size_t f : clicks)
            if (f >= begin && f < segmentEnds[i]) inSegment.push_back(f);
        begin = segmentEnds[i];
        ASSERT_GE(inSegment.size(), 3u);
        const auto delays = delaysOf({inSegment.end() - 2, inSegment.end()});
        EXPECT_EQ(delays[0], delays[1]);
        EXPECT_LE(delays[1], SInt64(steps[i].cycle + 96));
        std::printf("after the change to %u: microphone to output %lld frames (%.2f ms)\n", steps[i].cycle,
                    static_cast<long long>(delays[1]), delays[1] / 48.0);
    }
}

// Output cycles shorter than the input's (a converter's pulls, several to one input cycle): the
// read is placed for the whole input cycle at once, so no cycle reads past the newest frame and
// the delay stays one input cycle and the margin.
TEST_F(DeviceCycleTest, ShortOutputCyclesReadAWholeInputCycle) {
    auto& graph = startMix("mic", 1024);
    setCycle(output, 256);
    ASSERT_TRUE(audio::waitForNotifications());
    ASSERT_TRUE(audio::advanceClock(4000 * kMs));
    graph.stop();
    const auto played = audio::capturedOutput(output);
    std::vector<size_t> clicks;
    for (const size_t f : clicksIn(played))
        if (f > 2 * size_t(kClickPeriod)) clicks.push_back(f);  // once the new cycle is anchored
    const auto delays = delaysOf(clicks);
    ASSERT_GE(delays.size(), 3u);
    for (const SInt64 delay : delays) {
        EXPECT_EQ(delay, delays.back());
        EXPECT_LE(delay, SInt64(1024 + 256 + 96));
    }
    std::printf("input cycles of 1024, output cycles of 256: microphone to output %lld frames, %u jumps\n",
                static_cast<long long>(delays.back()), graph.mInputs[0].mReadJumps.load());
}

// The microphone misses cycles (a graph that dropped them, or an input woken too late) while the
// output plays on: the missed frames are a gap, and the read stays where it was: the delay after
// is the delay before, not two cycles more for good.
TEST_F(DeviceCycleTest, MissedInputCyclesLeaveAGapNotMoreDelay) {
    auto& graph = startMix("mic", 256);
    std::vector<size_t> segmentEnds;
    for (const unsigned missed : {0u, 1u, 3u}) {
        audio::dropCycles(mic, missed);
        ASSERT_TRUE(audio::advanceClock(1500 * kMs));
        segmentEnds.push_back(audio::capturedOutput(output).size() / 2);
    }
    graph.stop();
    const auto played = audio::capturedOutput(output);
    const auto clicks = clicksIn(played);
    std::vector<SInt64> delays;
    for (size_t i = 0, begin = 0; i < segmentEnds.size(); begin = segmentEnds[i++]) {
        std::vector<size_t> inSegment;
        for (const size_t f : clicks)
            if (f >= begin && f < segmentEnds[i]) inSegment.push_back(f);
        ASSERT_GE(inSegment.size(), 2u);
        for (const SInt64 delay : delaysOf(inSegment)) delays.push_back(delay);
    }
    for (const SInt64 delay : delays) EXPECT_EQ(delay, delays.front());
    EXPECT_LE(delays.front(), SInt64(256 + 96));
    const std::vector<float> afterFirstClick(played.begin() + 2 * clicks.front(), played.end());
    EXPECT_LE(longestGap(afterFirstClick), size_t(256 * 4));
    std::printf("input cycles missed once and three times: microphone to output %lld to %lld frames, gap %zu frames\n",
                static_cast<long long>(*std::min_element(delays.begin(), delays.end())),
                static_cast<long long>(*std::max_element(delays.begin(), delays.end())), longestGap(afterFirstClick));
}

// Clocks 1000 ppm apart: the varispeed's rate follows them. The read position jumps at most once
// (by an input cycle, when the input's cycles first come at a later phase than at the anchor),
// and the delay settles and stays within two cycles.
TEST_F(DeviceCycleTest, DriftIsAnsweredWithoutJumps) {
    auto& graph = startMix("mic", 256);
    audio::setRateScalar(mic, 1.001);
    ASSERT_TRUE(audio::advanceClock(8000 * kMs));
    graph.stop();
    // The microphone's frames run 1.001 times as fast as the output's.
    std::vector<SInt64> delays;
    for (const size_t f : clicksIn(audio::capturedOutput(output))) {
        const SInt64 sent = SInt64(std::floor(f * 1.001 / kClickPeriod)) * kClickPeriod;
        delays.push_back(SInt64(std::llround(f - sent / 1.001)));
    }
    ASSERT_GE(delays.size(), 14u);
    EXPECT_LE(graph.mInputs[0].mReadJumps, 1u);
    for (const SInt64 delay : delays) EXPECT_LE(delay, 2 * 256 + 96);
    const std::vector<SInt64> settled(delays.begin() + 6, delays.end());  // after 3 s
    EXPECT_LE(*std::max_element(settled.begin(), settled.end()) - *std::min_element(settled.begin(), settled.end()), 32);
    std::printf("1000 ppm apart: microphone to output %lld to %lld frames once settled\n",
                static_cast<long long>(*std::min_element(settled.begin(), settled.end())),
                static_cast<long long>(*std::max_element(settled.begin(), settled.end())));
}

// The devices' rate changes while the mix plays: the graph asks to be rebuilt, and the rebuilt
// mix plays the microphone's tone in tune at the new rate.
TEST_F(DeviceCycleTest, ARateChangeKeepsTheMixInTune) {
    auto rate = std::make_shared<std::atomic<double>>(48000.0);
    mic = addMicrophone("mic", 48000, 2,
                        [rate](Float64 t) { return 0.5f * float(std::sin(2 * M_PI * 600.0 * t / rate->load())); });
    audio::captureOutput(output, 48000 * 4);
    make({mixInput("mic")}).start();
    ASSERT_TRUE(audio::advanceClock(500 * kMs));
    for (const Float64 next : {44100.0, 96000.0, 48000.0}) {
        SCOPED_TRACE(next);
        rate->store(next);
        setDeviceProperty(mic, kAudioDevicePropertyNominalSampleRate, &next, sizeof(next));
        setDeviceProperty(output, kAudioDevicePropertyNominalSampleRate, &next, sizeof(next));
        ASSERT_TRUE(audio::waitForNotifications());
        pump();
        ASSERT_EQ(restarts.size(), 1u);
        restarts.clear();
        graphs.clear();  // what the mix does on the request: a graph at the new rate
        auto& graph = make({mixInput("mic")});
        graph.SetOutputVolume(1.0f);
        ASSERT_EQ(graph.start(), noErr);
        EXPECT_EQ(graph.mMixFormat.mSampleRate, next);
        audio::captureOutput(output, size_t(next) * 4);
        ASSERT_TRUE(audio::advanceClock(1000 * kMs));
        const auto played = audio::capturedOutput(output);
        ASSERT_GE(played.size(), size_t(next));
        const std::vector<float> tail(played.end() - size_t(next), played.end());
        const auto stat = soxStat(tail, int(next));
        EXPECT_NEAR(stat.at("Rough   frequency"), 600.0, 6.0);
        EXPECT_NEAR(stat.at("RMS     amplitude"), 0.5 / std::sqrt(2.0), 0.03);
    }
}

}  // namespace
