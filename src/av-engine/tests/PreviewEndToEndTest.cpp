// End to end: the manager starts a preview of the built-in test source; the processor mixes it
// into the preview sink, whose audio renderer plays on a simulated output device. The played
// sound is judged outside (numpy's FFT): the first test source of a process sounds at 1108 Hz.
// Its own executable, so that no earlier test source has raised the process-wide tone.
#include "av-engine/NVAVAudioBuffer.h"
#include "av-engine/NVAVAudioFormat.h"
#include "av-engine/NVAVCommonConstants.h"
#include "av-engine/NVAVFactory.h"
#include "av-engine/NVAVManager.h"
#include "av-engine/NVAVPipelinePreview.h"
#include "av-engine/NVAVProcessor.h"
#include "av-engine/NVAVSink.h"
#include "av-engine/NVAVSourceTest.h"
#include "av-engine/tests/DominantFrequency.h"
#include "av-engine/tests/TestSignalGenerator.h"
#include "core-audio/AudioHardware.h"
#include "core-audio/Simulation.h"
#include "device-support/tests/LogCapture.h"
#include "dispatch/MachTime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

namespace {

// The audio test generator (type 6) sounds: a sine at "Test Signal Frequency (Hz)", continuous
// across pulls; the video generator (type 7) only exists.
struct SineGenerator : testunits::TestSignalGenerator {
    using TestSignalGenerator::TestSignalGenerator;
    NVAVResult RequestAudioFrame(const NVAVTimestamp&, const NVAVDuration&, int) override { return NVAVResult::Ok; }
    NVAVResult PullAudioFrame(const NVAVTimestamp& time, NVAVAudioBufferPtr* output, const NVAVDuration& duration,
                              int) override
    {
        // Converts microseconds to frames at 48 kHz with integer division: 10,000 us gives 480
        // frames, and a fraction of a frame is dropped. The vector holds two interleaved samples
        // per frame, both with the same value.
        const size_t frames = size_t(duration.Microseconds() * 48 / 1000);
        std::vector<float> samples(frames * 2);
        for (size_t f = 0; f < frames; ++f, ++position)
            samples[2 * f] = samples[2 * f + 1] =
                float(0.5 * std::sin(2.0 * M_PI * double(hz) * double(position) / 48000.0));
        // The size is in bytes, not frames: 480 frames of two 4-byte floats make 3,840.
        const long long bytes = static_cast<long long>(samples.size() * sizeof(float));
        *output = NVAVAudioBuffer::GetAudioBuffer("sine", bytes, NVAVAudioFormat(48000, 2, NVAVAudioSampleTypeFloat, 0),
                                                  samples.data(), bytes);
        if (!*output)
            return NVAVResult::ErrInsufficientMemory;
        (*output)->timestamp = time;
        (*output)->duration = duration;
        return NVAVResult::Ok;
    }
    // Counts the frames produced since construction and is not reset between pulls, so each buffer
    // starts at the phase where the last one ended.
    size_t position = 0;
};

// The video renderer the preview sink makes beside its audio renderer.
struct VideoSink : NVAVSink {
    explicit VideoSink(const NVAVSinkConfig& config) : NVAVSink("Video renderer", GetMyObjectProperties(), config, 1) {}
    NVAVResult Init() override
    {
        NVAVResult result = InitSink(PinTypePassthrough);
        StoreUnitState(NVAVUnitStatePaused);
        return result;
    }
    // Video only, so this sink takes no part in the sound that the test measures.
    bool AcceptsVideo() const override { return true; }
    bool AcceptsAudio() const override { return false; }
    void SetGPU(bool v) { gpu = v; }
    bool GetGPU() const { return gpu; }
    static KVCMap* GetMyObjectProperties()
    {
        static KVCMap* const map = [] {
            auto* table = new KVCMap(*NVAVSink::GetMyObjectProperties());
            table->Add(new KVCBoolProperty<VideoSink>(kNVAVPropAutoSelectGPU, &VideoSink::SetGPU, &VideoSink::GetGPU));
            return table;
        }();
        return map;
    }
    bool gpu = true;
};

// The processor paces its slots on the simulated host clock, which only the test moves.
int64_t SimulatedMicroseconds()
{
    // The simulated clock counts nanoseconds: one step of 1,000,000 moves this value on by 1,000
    // microseconds.
    return int64_t(mach_absolute_time() / 1000);
}
void Yield(int64_t)
{
    // Ignores the requested time, because sleeping would not move the simulated clock. Yielding
    // gives the test thread the chance to advance it.
    std::this_thread::yield();
}

class PreviewEndToEndTest : public LogCapture {
protected:
    // The order matters: the simulated device, the driven clock and the processor's time hooks are
    // in place before a new manager is created. Destroying the old instance first keeps units of
    // an earlier run out of this test.
    void SetUp() override
    {
        LogCapture::SetUp();
        CoreAudioSimulation::reset();
        CoreAudioSimulation::useDrivenClock();
        speakers = CoreAudioSimulation::addDevice(CoreAudioSimulation::builtInSpeakers());
        CoreAudioSimulation::setDefaultDevice(kAudioHardwarePropertyDefaultOutputDevice, speakers);
        // Leaves room for more than the test plays: 1.5 s of 48 kHz stereo is 144,000 samples,
        // against 192,000 here.
        CoreAudioSimulation::captureOutput(speakers, 48000 * 4);
        NVAVProcessor::sHostTimeMicroseconds = SimulatedMicroseconds;
        NVAVProcessor::sSleepMicroseconds = Yield;
        NVAVManager::DestroyNVAVManagerInstance();
        manager = NVAVManager::GetNVAVManager();
        SetPlatformSourceMaker([](const NVAVSourceConfig& config) -> std::shared_ptr<NVAVSource> {
            if (config.sourceType == kNVAVSourceTypeAVTestGenerator)
                return std::make_shared<NVAVSourceTest>(config);
            if (config.sourceType == 6 || config.sourceType == 7)
                return std::make_shared<SineGenerator>(config);
            return nullptr;
        });
        SetPlatformSinkMaker([](const NVAVSinkConfig& config) -> std::shared_ptr<NVAVSink> {
            return config.sinkType == NVAVSinkTypeVideoRenderer ? std::make_shared<VideoSink>(config) : nullptr;
        });
    }
    void TearDown() override
    {
        // Prints the captured log only after a failure, limited to warnings and the levels with
        // lower numbers.
        if (HasFailure())
            for (const auto& [level, line] : lines)
                if (level <= eDbgPrintLevelWarning)
                    std::fprintf(stderr, "%s\n", line.c_str());
        // The preview is stopped and the manager destroyed while the simulated device still
        // exists; only then are the makers cleared and the simulation reset.
        manager->StopPreview();
        NVAVManager::DestroyNVAVManagerInstance();
        SetPlatformSourceMaker({});
        SetPlatformSinkMaker({});
        CoreAudioSimulation::reset();
        CoreAudioSimulation::useRealTime();
        LogCapture::TearDown();
    }
    // Moves the host clock on in 1 ms steps; after each the processor finishes the slots due
    // (real time is only a safety net).
    void Play(int milliseconds, const std::shared_ptr<NVAVProcessor>& processor)
    {
        for (int i = 0; i < milliseconds; ++i) {
            ASSERT_TRUE(CoreAudioSimulation::advanceClock(1'000'000));
            const int64_t now = SimulatedMicroseconds();
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            // A slot is due once its start plus the processor's delay has been reached: with a
            // delay of 35 ms, a slot at 20,000 us is due at 55,000 us. Waiting here after each
            // step keeps the clock from running ahead of the processor's thread. After five real
            // seconds the loop gives up, and the checks in the test have to show the failure.
            while (processor->GetNextSlotTime().Microseconds() + processor->GetDelayMsec() * 1000 <= now &&
                   std::chrono::steady_clock::now() < giveUp)
                std::this_thread::yield();
        }
    }
    NVAVManager* manager = nullptr;
    AudioObjectID speakers = 0;
};

}  // namespace

TEST_F(PreviewEndToEndTest, TheTestSourcePlays1108HzThroughThePreviewsRenderer)
{
    NVAVSourceSelector selector;
    selector.deviceType = kNVAVSourceTypeAVTestGenerator;
    selector.usageType = 1;
    selector.devicePath = NVAVSourceTest::EnumDevices().front().devicePath;
    // There is no window; the address of this variable is passed as the view.
    int view = 0;
    ASSERT_EQ(manager->StartPreview(&view, false, NVAVCastlaneModeNone, selector,
                                    NVAVManager::PreviewMode::Unspecified, false),
              NVAVResult::Ok);
    auto preview = std::dynamic_pointer_cast<NVAVPipelinePreview>(manager->GetPreviewPipeline());
    ASSERT_TRUE(preview);
    ASSERT_EQ(preview->GetUnitState(), NVAVUnitStateRunning);
    std::shared_ptr<NVAVSource> source;
    ASSERT_EQ(manager->FindSource(kNVAVSourceTypeAVTestGenerator, 1, source, preview), NVAVResult::Ok);
    EXPECT_EQ(source->GetIntProperty(kNVAVPropTestSignalFrequencyHz), 1108);

    Play(1500, preview->GetProcessor());
    // More than 60 slots in 1,500 ms means fewer than 25 ms per slot on average, so the processor
    // kept pace with the clock.
    EXPECT_GT(preview->GetProcessor()->GetCounters().slots, 60);

    const std::vector<float> played = CoreAudioSimulation::capturedOutput(speakers);
    ASSERT_GT(played.size(), size_t(48000 * 2));
    std::vector<float> left;
    // Uses only the last second, 96,000 interleaved samples, which leaves out the start-up phase.
    // The step of 2 picks one channel and gives 48,000 values. The size check above keeps the
    // start index from wrapping below zero.
    for (size_t i = played.size() - 48000 * 2; i < played.size(); i += 2)
        left.push_back(played[i]);
    double peak = 0;
    for (float v : left)
        peak = std::max(peak, double(std::fabs(v)));
    // Rules out silence or mere noise at a very low level, for which a dominant frequency would
    // mean nothing.
    EXPECT_GT(peak, 0.1);

    // Accepts 1105 to 1111 Hz.
    EXPECT_NEAR(DominantFrequency(left, 48000, "preview-end-to-end"), 1108.0, 3.0);
}
