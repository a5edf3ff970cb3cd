// The audio renderer sink on simulated output devices, on the driven clock.
#include "av-engine/NVAVAudioBuffer.h"
#include "av-engine/NVAVCommonConstants.h"
#include "av-engine/NVAVManager.h"
#include "av-engine/NVAVSinkAudioRendererAudioUnit.h"
#include "core-audio/AudioHardware.h"
#include "core-audio/Simulation.h"
#include "device-support/tests/LogCapture.h"
#include "portable-core/tests/AllocationCounter.h"
#include "portable-core/tests/TestOutputFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace {

// The simulated clock counts in nanoseconds.
constexpr uint64_t kMillisecond = 1'000'000ull;

// A sine of amplitude 0.5 continuing from position, in the layout of the format.
std::shared_ptr<NVAVAudioBuffer> Tone(const NVAVAudioFormat& format, size_t frames, size_t& position,
                                      double hz = 1000.0)
{
    // position is moved on by frames, so consecutive calls with the same variable give one sine
    // without a jump between buffers.
    std::vector<float> samples(frames * format.channels);
    for (size_t f = 0; f < frames; ++f) {
        const float value = float(0.5 * std::sin(2.0 * M_PI * hz * double(position + f) / format.sampleRate));
        // Every channel gets the same value. For frame 10 of 960 in stereo, the right sample is at
        // 960 + 10 = 970 when planar and at 10 * 2 + 1 = 21 when interleaved.
        for (uint32_t c = 0; c < format.channels; ++c)
            samples[format.nonInterleaved ? c * frames + f : f * format.channels + c] = value;
    }
    position += frames;
    const long long bytes = static_cast<long long>(samples.size() * sizeof(float));
    return NVAVAudioBuffer::GetAudioBuffer("tone", bytes, format, samples.data(), bytes);
}

// Repeats the expression in Tone at 1000 Hz. The playback test compares for exact equality, so the
// two must be changed together.
float ToneSample(size_t position, double rate = 48000.0)
{
    return float(0.5 * std::sin(2.0 * M_PI * 1000.0 * double(position) / rate));
}

// Expects interleaved stereo at 48000 Hz. Numbers are written in the machine's byte order, which
// fits the WAV format on little-endian machines.
void WriteWav(const std::string& path, const std::vector<float>& stereo)
{
    std::ofstream file(path, std::ios::binary);
    auto u32 = [&](uint32_t v) { file.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { file.write(reinterpret_cast<const char*>(&v), 2); };
    const uint32_t bytes = uint32_t(stereo.size() * 4);
    file.write("RIFF", 4);
    // The RIFF size covers everything after this field: 4 bytes for WAVE, 24 for the format chunk
    // and 8 for the data header, then the samples.
    u32(36 + bytes);
    file.write("WAVEfmt ", 8);
    u32(16);
    u16(3);  // IEEE float
    u16(2);
    u32(48000);
    u32(48000 * 8);
    u16(8);
    u16(32);
    file.write("data", 4);
    u32(bytes);
    file.write(reinterpret_cast<const char*>(stereo.data()), std::streamsize(bytes));
}

// Returns an empty text if the command cannot be started. Only standard output is collected, so
// callers that need the error stream redirect it in the command.
std::string RunCommand(const std::string& command)
{
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe))
            text += buffer;
        pclose(pipe);
    }
    return text;
}

// from counts samples, not frames. The result is 0 when nothing lies beyond it.
double Peak(const std::vector<float>& samples, size_t from = 0)
{
    double peak = 0;
    for (size_t i = from; i < samples.size(); ++i)
        peak = std::max(peak, double(std::fabs(samples[i])));
    return peak;
}

class AudioRendererTest : public LogCapture {
protected:
    void SetUp() override
    {
        LogCapture::SetUp();
        CoreAudioSimulation::reset();
        // From here on, time moves only when a test advances the clock, so the number of frames a
        // device takes is exactly predictable.
        CoreAudioSimulation::useDrivenClock();
        phones = CoreAudioSimulation::addDevice(CoreAudioSimulation::headphones());
        speakers = CoreAudioSimulation::addDevice(CoreAudioSimulation::builtInSpeakers());
        // The speakers are the default so that sound on the headphones can come only from an
        // explicitly chosen device.
        CoreAudioSimulation::setDefaultDevice(kAudioHardwarePropertyDefaultOutputDevice, speakers);
        CoreAudioSimulation::captureOutput(phones, 48000 * 3);
        CoreAudioSimulation::captureOutput(speakers, 48000 * 3);
        NVAVManager::DestroyNVAVManagerInstance();
        manager = NVAVManager::GetNVAVManager();
    }
    void TearDown() override
    {
        // The sinks are shut down while the manager and the simulated devices they use still
        // exist. Only then are those torn down.
        for (auto& sink : sinks) {
            manager->RemoveUnit(sink);
            sink->Deinit();
        }
        sinks.clear();
        NVAVManager::DestroyNVAVManagerInstance();
        CoreAudioSimulation::reset();
        CoreAudioSimulation::useRealTime();
        LogCapture::TearDown();
    }
    // A registered, initialised renderer on the path, Running.
    std::shared_ptr<NVAVSinkAudioRendererAudioUnit> Renderer(const std::string& path, bool run = true)
    {
        // Goes through the manager as an application would. The checks are EXPECT because ASSERT
        // cannot be used in a function that returns a value.
        NVAVSinkConfig config;
        config.sinkType = NVAVSinkTypeAudioRenderer;
        std::shared_ptr<NVAVSink> sink;
        EXPECT_EQ(manager->CreateSink(config, sink, nullptr, true), NVAVResult::Ok);
        auto renderer = std::dynamic_pointer_cast<NVAVSinkAudioRendererAudioUnit>(sink);
        EXPECT_TRUE(renderer);
        sinks.push_back(sink);
        // The path is set before the switch to Running, so the units start on the right device.
        renderer->SetStringProperty(kNVAVPropDevicePath, path);
        if (run) {
            EXPECT_EQ(renderer->SetUnitState(NVAVUnitStateRunning), NVAVResult::Ok);
        }
        return renderer;
    }
    // Two buffers ahead, then one 20 ms buffer per 20 ms of device time.
    void Play(NVAVSink& sink, const NVAVAudioFormat& format, int buffers, size_t& position)
    {
        // A fiftieth of a second: 960 frames at 48000 Hz, 882 at 44100 Hz.
        const size_t frames = size_t(format.sampleRate / 50);
        // The two buffers sent ahead are the reserve. Each step then plays 20 ms and sends 20 ms,
        // so the reserve neither runs dry nor grows towards the limit where buffers are dropped.
        ASSERT_EQ(sink.SendAudioFrame(Tone(format, frames, position)), NVAVResult::Ok);
        ASSERT_EQ(sink.SendAudioFrame(Tone(format, frames, position)), NVAVResult::Ok);
        for (int i = 0; i < buffers; ++i) {
            ASSERT_TRUE(CoreAudioSimulation::advanceClock(20 * kMillisecond));
            ASSERT_EQ(sink.SendAudioFrame(Tone(format, frames, position)), NVAVResult::Ok);
        }
    }

    NVAVManager* manager = nullptr;
    AudioObjectID phones = 0, speakers = 0;
    std::vector<std::shared_ptr<NVAVSink>> sinks;
    // The last value selects the planar layout, in which each channel's samples lie together.
    const NVAVAudioFormat stereo{48000, 2, NVAVAudioSampleTypeFloat, 0, true};
    TestOutputFolder folder{"tessaro-renderer-test"};
};

TEST_F(AudioRendererTest, PlaysTheSentToneOnItsDeviceWithoutAllocatingOnTheIOThread)
{
    auto renderer = Renderer(std::to_string(phones));
    EXPECT_EQ(renderer->GetAudioBufferSizeMsec(), 20);
    size_t position = 0;
    Play(*renderer, stereo, 5, position);  // start-up: the units start with the first buffer
    EXPECT_TRUE(renderer->IsRendering());
    EXPECT_TRUE(has("Start AudioUnit Output: " + std::to_string(phones), eDbgPrintLevelInfo));

    // Counting is switched on per thread, so it is done from inside the device's cycle. Buffers
    // the test thread allocates in Play are not counted.
    CoreAudioSimulation::onEveryCycle(phones, [] { AllocationCounting::countOnThisThread(true); });
    ASSERT_TRUE(CoreAudioSimulation::advanceClock(kMillisecond));
    // Discards what was counted up to now, so the total covers only the 50 steady buffers.
    AllocationCounting::resetTotal();
    Play(*renderer, stereo, 50, position);
    EXPECT_EQ(AllocationCounting::total(), 0) << "the device's IO thread allocated";
    CoreAudioSimulation::onEveryCycle(phones, nullptr);
    EXPECT_EQ(renderer->GetTryLockMisses(), 0);
    EXPECT_EQ(renderer->GetUnderruns(), 0);

    // Equal rates pass float unchanged: the device plays the tone sample for sample.
    const auto played = CoreAudioSimulation::capturedOutput(phones);
    // Finds the first left sample that is not silent, one frame at a time. The tone's own first
    // sample is zero and looks like silence, so the start is one frame earlier.
    size_t first = 0;
    while (first < played.size() && played[first] == 0.0f)
        first += 2;
    ASSERT_GE(first, 2u);
    first -= 2;  // the tone starts with sin(0) = 0
    // The comparison needs 40000 frames, about 0.83 s, of the roughly 1.1 s played.
    ASSERT_LT(first + 2 * 40000, played.size());
    for (size_t f = 0; f < 40000; ++f) {
        ASSERT_EQ(played[first + 2 * f], ToneSample(f)) << f;
        ASSERT_EQ(played[first + 2 * f + 1], ToneSample(f)) << f;
    }
    EXPECT_EQ(Peak(CoreAudioSimulation::capturedOutput(speakers)), 0.0) << "only the chosen device plays";

    // Judged outside too: sox finds the 1 kHz tone at RMS 0.354.
    WriteWav(folder.file("renderer-tone.wav"), played);
    // sox writes its statistics to the error stream, hence the redirection. A sine of amplitude
    // 0.5 has an RMS of 0.5 / sqrt(2) = 0.354.
    const std::string stat = RunCommand("sox " + folder.file("renderer-tone.wav") + " -n remix 1 stat 2>&1");
    double frequency = 0, rms = 0;
    std::sscanf(stat.substr(stat.find("Rough   frequency:")).c_str(), "Rough   frequency: %lf", &frequency);
    std::sscanf(stat.substr(stat.find("RMS     amplitude:")).c_str(), "RMS     amplitude: %lf", &rms);
    EXPECT_NEAR(frequency, 1000.0, 20.0) << stat;
    EXPECT_NEAR(rms, 0.354, 0.01) << stat;
}

TEST_F(AudioRendererTest, PathsZeroEmptyOrNotANumberPlayOnTheDefaultDevice)
{
    for (const std::string path : {"0", "", "speakers", "-5"}) {
        SCOPED_TRACE(path);
        // The capture is set up again for each path so that a round is judged on its own sound.
        CoreAudioSimulation::captureOutput(phones, 48000);
        CoreAudioSimulation::captureOutput(speakers, 48000);
        auto renderer = Renderer(path);
        size_t position = 0;
        Play(*renderer, stereo, 10, position);
        EXPECT_NEAR(Peak(CoreAudioSimulation::capturedOutput(speakers)), 0.5, 0.01);
        EXPECT_EQ(Peak(CoreAudioSimulation::capturedOutput(phones)), 0.0);
        // Earlier renderers stay in sinks until TearDown, so each is paused here or it would still
        // be running on the speakers in the next round.
        EXPECT_EQ(renderer->SetUnitState(NVAVUnitStatePaused), NVAVResult::Ok);
        EXPECT_FALSE(renderer->IsRendering());
    }
}

TEST_F(AudioRendererTest, TheFifthUnconsumedBufferIsDroppedWithOk)
{
    auto renderer = Renderer(std::to_string(phones));
    size_t position = 0;
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(renderer->SendAudioFrame(Tone(stereo, 960, position)), NVAVResult::Ok) << i;
    // The limit is four periods of 20 ms, 3840 frames. The fifth call also answers Ok, so only
    // this count shows that its buffer was dropped.
    EXPECT_EQ(renderer->GetNumberOfBufferedFrames(), 4 * 960);
    // The device takes one 512-frame cycle; the fifth period has room again.
    ASSERT_TRUE(CoreAudioSimulation::advanceClock(11 * kMillisecond));
    // 11 ms are 528 frames, enough for one cycle of 512, which leaves 3328.
    EXPECT_EQ(renderer->GetNumberOfBufferedFrames(), 4 * 960 - 512);
    EXPECT_EQ(renderer->SendAudioFrame(Tone(stereo, 960, position)), NVAVResult::Ok);
    // The limit is checked before a buffer is added, not on the sum: 3328 is below 3840, so all
    // 960 frames go in and make 4288.
    EXPECT_EQ(renderer->GetNumberOfBufferedFrames(), 5 * 960 - 512);
}

TEST_F(AudioRendererTest, MuteAndVolumeAreStoredWhileStoppedAndAppliedAtStart)
{
    auto renderer = Renderer(std::to_string(phones), false);
    renderer->SetBoolProperty(kNVAVPropAudioMute, true);
    // Volumes are clamped to 0 to 1, with NaN stored as 0 and infinity as 1. The 0.25 must stay
    // last, as the playback below uses it.
    for (const auto& [asked, stored] : {std::pair{1.7, 1.0}, {-0.2, 0.0}, {std::nan(""), 0.0},
                                        {std::numeric_limits<double>::infinity(), 1.0}, {0.25, 0.25}}) {
        renderer->SetDoubleProperty(kNVAVPropAudioVolume, asked);
        EXPECT_EQ(renderer->GetDoubleProperty(kNVAVPropAudioVolume), stored) << asked;
    }
    ASSERT_EQ(renderer->SetUnitState(NVAVUnitStateRunning), NVAVResult::Ok);
    size_t position = 0;
    Play(*renderer, stereo, 10, position);
    EXPECT_TRUE(renderer->IsRendering());
    EXPECT_EQ(Peak(CoreAudioSimulation::capturedOutput(phones)), 0.0) << "muted at the start";
    // Remembers where the muted part ends so that the last check looks only at sound after the
    // unmute.
    const size_t before = CoreAudioSimulation::capturedOutput(phones).size();
    renderer->SetBoolProperty(kNVAVPropAudioMute, false);
    Play(*renderer, stereo, 10, position);
    EXPECT_NEAR(Peak(CoreAudioSimulation::capturedOutput(phones), before), 0.125, 0.005) << "0.25 x 0.5";
}

TEST_F(AudioRendererTest, PauseAndResumeRestartsTheConverterAtTheNewRate)
{
    auto renderer = Renderer(std::to_string(phones));
    size_t position = 0;
    Play(*renderer, stereo, 10, position);
    ASSERT_EQ(renderer->SetUnitState(NVAVUnitStatePaused), NVAVResult::Ok);
    EXPECT_FALSE(renderer->IsRendering());
    EXPECT_TRUE(has("Stop AudioUnit Output", eDbgPrintLevelInfo));
    size_t later = 0;
    // Handing the buffer straight to the input method and sending it through SendAudioFrame are
    // refused with different errors while paused.
    EXPECT_EQ(renderer->InputMediaBufferReceived(nullptr, 0, Tone(stereo, 960, later)), NVAVResult::ErrInvalidOperation);
    EXPECT_EQ(renderer->SendAudioFrame(Tone(stereo, 960, later)), NVAVResult::ErrInvalidState);

    ASSERT_EQ(renderer->SetUnitState(NVAVUnitStateRunning), NVAVResult::Ok);
    CoreAudioSimulation::captureOutput(phones, 48000 * 2);
    // Differs from the first format in rate, channel count and layout, so the converter set up
    // before the pause cannot serve for it.
    const NVAVAudioFormat mono441{44100, 1, NVAVAudioSampleTypeFloat, 0, false};
    size_t position441 = 0;
    Play(*renderer, mono441, 60, position441);
    EXPECT_TRUE(renderer->IsRendering());
    // 44.1 kHz mono converted for the 48 kHz stereo device: still 1 kHz on both channels.
    const auto played = CoreAudioSimulation::capturedOutput(phones);
    ASSERT_GT(played.size(), 2u * 48000);
    // The last 24000 frames are half a second out of 1.2 s sent after resuming, well clear of the
    // start. sox then reads channel 2, which has to be filled from the mono source.
    std::vector<float> tail(played.end() - 2 * 24000, played.end());
    WriteWav(folder.file("renderer-resumed.wav"), tail);
    const std::string stat = RunCommand("sox " + folder.file("renderer-resumed.wav") + " -n remix 2 stat 2>&1");
    double frequency = 0;
    std::sscanf(stat.substr(stat.find("Rough   frequency:")).c_str(), "Rough   frequency: %lf", &frequency);
    EXPECT_NEAR(frequency, 1000.0, 20.0) << stat;
    EXPECT_NEAR(Peak(tail), 0.5, 0.02);
}

TEST_F(AudioRendererTest, AFullRingTakesWhatFitsAndRefusedFormatsCopyNothing)
{
    auto renderer = Renderer(std::to_string(phones));
    // 4 * 1300 ms is 5.2 s, so the ring fills up before the limit of four periods starts dropping
    // buffers.
    renderer->SetIntProperty(kNVAVPropAudioBufferSizeMs, 1300);  // four periods exceed the 5 s ring
    // Interleaved: one ring of 5 s; 0.7 s buffers, the eighth gets only the last 0.1 s in.
    const NVAVAudioFormat interleaved{48000, 2, NVAVAudioSampleTypeFloat, 0, false};
    size_t position = 0;
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(renderer->SendAudioFrame(Tone(interleaved, 33600, position)), NVAVResult::Ok);
    // Seven buffers of 33600 frames make 235200, which leaves room for 4800 of the eighth. The
    // clock stands still, so the device takes nothing meanwhile.
    EXPECT_EQ(renderer->GetNumberOfBufferedFrames(), 5 * 48000);
    EXPECT_TRUE(has("buffer is full", eDbgPrintLevelError));
    // With a full ring the answer is still Ok, although none of the 960 frames fits.
    EXPECT_EQ(renderer->SendAudioFrame(Tone(interleaved, 960, position)), NVAVResult::Ok);
    EXPECT_EQ(renderer->GetNumberOfBufferedFrames(), 5 * 48000);

    // Formats the rings cannot take are refused before anything is copied.
    for (uint32_t channels : {0u, 65u}) {
        auto buffer = std::make_shared<NVAVAudioBuffer>("odd", NVAVAudioFormat{48000, channels, NVAVAudioSampleTypeFloat, 0, true});
        EXPECT_EQ(renderer->InputMediaBufferReceived(nullptr, 0, buffer), NVAVResult::ErrInvalidFormat) << channels;
    }
    auto formatless = std::make_shared<NVAVAudioBuffer>("formatless", stereo);
    // Replaces the audio format with a plain media format, so the renderer finds no rate or
    // channel count to work with.
    formatless->SetMediaFormat(std::make_shared<NVAVMediaFormat>());
    EXPECT_EQ(renderer->InputMediaBufferReceived(nullptr, 0, formatless), NVAVResult::ErrInvalidFormat);
    EXPECT_EQ(renderer->GetNumberOfBufferedFrames(), 5 * 48000);
}

TEST_F(AudioRendererTest, StatesBeforeInitAndTheDestructorStopTheUnits)
{
    NVAVSinkConfig config;
    config.sinkType = NVAVSinkTypeAudioRenderer;
    // Created without the manager and not put in sinks, so TearDown does not shut it down and the
    // destructor has to.
    auto loose = std::make_shared<NVAVSinkAudioRendererAudioUnit>(config);
    size_t position = 0;
    EXPECT_EQ(loose->InputMediaBufferReceived(nullptr, 0, Tone(stereo, 960, position)), NVAVResult::ErrNotInitialized);
    EXPECT_FALSE(loose->AcceptsVideo());
    EXPECT_TRUE(loose->AcceptsAudio());
    ASSERT_EQ(loose->Init(), NVAVResult::Ok);
    EXPECT_EQ(loose->GetUnitState(), NVAVUnitStatePaused);
    // Uninitialized is not a state to switch to: it would leave the units without a Deinit.
    EXPECT_EQ(loose->SetUnitState(NVAVUnitStateUninitialized), NVAVResult::ErrInvalidState);
    EXPECT_EQ(loose->GetUnitState(), NVAVUnitStatePaused);
    loose->SetDevicePath(std::to_string(phones));
    ASSERT_EQ(loose->SetUnitState(NVAVUnitStateRunning), NVAVResult::Ok);
    Play(*loose, stereo, 3, position);
    EXPECT_TRUE(loose->IsRendering());
    // Drops the only reference while the device is still playing. The warning below shows that the
    // destructor did the Deinit itself.
    loose.reset();
    EXPECT_EQ(count("Deinit called in destructor", eDbgPrintLevelWarning), 1);
    const size_t before = CoreAudioSimulation::capturedOutput(phones).size();
    // 50 ms would hold at least four cycles of 512 frames, so a device still running would add to
    // the capture.
    ASSERT_TRUE(CoreAudioSimulation::advanceClock(50 * kMillisecond));
    EXPECT_EQ(CoreAudioSimulation::capturedOutput(phones).size(), before) << "the device stopped with its sink";
}

}  // namespace
