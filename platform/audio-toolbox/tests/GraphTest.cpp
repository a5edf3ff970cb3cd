// End to end on the driven clock: HAL input on a simulated USB microphone -> ring -> varispeed ->
// converter -> mixer bus 0 -> HAL output on simulated headphones.

#include "audio-toolbox/AudioToolbox.h"
#include "audio-toolbox/Simulation.h"
#include "audio-toolbox/tests/SineMeasure.h"
#include "portable-core/tests/AllocationCounter.h"
#include "core-audio/AudioHardware.h"
#include "core-audio/Simulation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Drives audio units and AUGraphs against simulated devices and compares the played samples with
// values computed here. Chain builds the usual fixture: its input callback stores microphone
// frames in a ring by sample time, and its output callback fetches them a fixed delay later for
// the graph to render. Most tests step a driven clock, so audio moves on when run() or
// advanceClock() is called, and the captured output can be checked frame by frame. The later tests
// leave the graph out and use single units, or hold a render cycle open to see how updates behave
// around it. The simulation's state is global, so a test resets it before adding devices and again
// when it ends.
constexpr double kRate = 48000.0;
// Nanoseconds, the unit advanceClock() takes: half a second is 500,000,000.
constexpr uint64_t kSecond = 1'000'000'000ull;

// The phase of 0.3 makes the first sample about 0.148 instead of zero, so firstSound() finds frame
// 0 of the tone itself. One period is 48 frames. The fed input and the expected values both come
// from this function, which is what lets them be compared for equality.
float tone(size_t i) { return float(0.5 * std::sin(2.0 * M_PI * 1000.0 * double(i) / kRate + 0.3)); }

std::vector<float> toneBuffer(size_t frames) {
    std::vector<float> v(frames);
    for (size_t i = 0; i < frames; ++i) v[i] = tone(i);
    return v;
}

// A failure is recorded but does not stop the caller, which then goes on with a null unit. The
// caller owns the instance and has to dispose of it.
AudioUnit findAndCreate(OSType type, OSType subtype) {
    AudioComponentDescription d{type, subtype, kAudioUnitManufacturer_Apple, 0, 0};
    AudioUnit unit = nullptr;
    EXPECT_EQ(AudioComponentInstanceNew(AudioComponentFindNext(nullptr, &d), &unit), noErr);
    return unit;
}

// ASSERT returns from this helper alone, so after a failure the calling test carries on with the
// format unset.
void setFormat(AudioUnit unit, AudioUnitScope scope, AudioUnitElement element, const AudioStreamBasicDescription& f) {
    ASSERT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_StreamFormat, scope, element, &f, sizeof f), noErr);
}

// The last two arguments are easily swapped: the element comes before the value. A call ending in
// "0, 9" sets element 0 to the value 9.
void setUInt32(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, UInt32 value) {
    ASSERT_EQ(AudioUnitSetProperty(unit, id, scope, element, &value, sizeof value), noErr);
}

// Owns both halves of the path, the input unit and the graph, along with the ring between them.
// The callbacks receive this object's address, so a Chain must stay where it was built until its
// destructor has disposed of the units.
class Chain {
public:
    // exact: every format is the devices'; otherwise the 44.1 kHz defaults sit between.
    explicit Chain(bool exact, size_t toneFrames = size_t(kRate) * 2) {
        // The reset clears what an earlier test left behind, and the driven clock is chosen before
        // any device exists, so nothing here runs on real time.
        CoreAudioSimulation::reset();
        CoreAudioSimulation::useDrivenClock();
        mic = CoreAudioSimulation::addDevice(CoreAudioSimulation::usbMicrophone());
        phones = CoreAudioSimulation::addDevice(CoreAudioSimulation::headphones());
        CoreAudioSimulation::feedInputBuffer(mic, toneBuffer(toneFrames));
        CoreAudioSimulation::captureOutput(phones, size_t(kRate) * 3);
        // How far behind the output's time stamp the ring is read. The resampling path gets four
        // times the distance of the exact one; both must stay well below the ring's 16384 frames,
        // or the wanted frames would be overwritten before they are fetched.
        delay = exact ? 2048 : 8192;
        // One channel, four bytes a frame (a mono float), 16384 frames.
        ring.Allocate(1, 4, 16384);
        const auto mono = CAStreamBasicDescription(kRate, 1, CAStreamBasicDescription::kPCMFormatFloat32, false);
        const auto stereo = CAStreamBasicDescription(kRate, 2, CAStreamBasicDescription::kPCMFormatFloat32, false);
        // Allocated here so that inputProc() needs no memory on the IO thread. It bounds an input
        // cycle to 4096 frames.
        captured.assign(4096, 0.0f);

        // The input unit, outside the graph.
        input = findAndCreate(kAudioUnitType_Output, kAudioUnitSubType_HALOutput);
        // On a HAL output unit element 1 is the input side and element 0 the output side. Input is
        // switched on and output off before the device is chosen, because the microphone is to
        // serve as a capture device alone.
        setUInt32(input, kAudioOutputUnitProperty_EnableIO, kAudioUnitScope_Input, 1, 1);
        setUInt32(input, kAudioOutputUnitProperty_EnableIO, kAudioUnitScope_Output, 0, 0);
        setUInt32(input, kAudioOutputUnitProperty_CurrentDevice, kAudioUnitScope_Global, 0, mic);
        // The output scope of element 1 is the side the client reads, so this is the format
        // inputProc() gets from AudioUnitRender: mono float, matching the ring.
        setFormat(input, kAudioUnitScope_Output, 1, mono);
        AURenderCallbackStruct in{&Chain::inputProc, this};
        EXPECT_EQ(AudioUnitSetProperty(input, kAudioOutputUnitProperty_SetInputCallback, kAudioUnitScope_Global, 0, &in, sizeof in), noErr);
        EXPECT_EQ(AudioUnitInitialize(input), noErr);

        EXPECT_EQ(NewAUGraph(&graph), noErr);
        // Opening the graph creates the units of its nodes. add() asks for a node's unit straight
        // away, so this has to come before the first add().
        EXPECT_EQ(AUGraphOpen(graph), noErr);
        mixerNode = add(kAudioUnitType_Mixer, kAudioUnitSubType_MultiChannelMixer, &mixer);
        outputNode = add(kAudioUnitType_Output, kAudioUnitSubType_HALOutput, &output);
        varispeedNode = add(kAudioUnitType_FormatConverter, kAudioUnitSubType_Varispeed, &varispeed);
        converterNode = add(kAudioUnitType_FormatConverter, kAudioUnitSubType_AUConverter, &converter);
        setUInt32(output, kAudioOutputUnitProperty_CurrentDevice, kAudioUnitScope_Global, 0, phones);
        // With zero-based stamps off, the output's sample times stay on the device's time line.
        // outputProc() subtracts the delay from them and looks the result up among times stored
        // from the microphone, which works only if both count from the same origin.
        setUInt32(output, kAudioOutputUnitProperty_StartTimestampsAtZero, kAudioUnitScope_Global, 0, 0);
        // Nine input buses, 0 to 8. Bus 0 carries the tone, and some tests attach a second source
        // to bus 1.
        setUInt32(mixer, kAudioUnitProperty_ElementCount, kAudioUnitScope_Input, 0, 9);
        // Metering is off unless asked for; the meter tests rely on it being on from here.
        setUInt32(mixer, kAudioUnitProperty_MeteringMode, kAudioUnitScope_Output, 0, 1);
        setFormat(varispeed, kAudioUnitScope_Input, 0, mono);
        setFormat(varispeed, kAudioUnitScope_Output, 0, mono);
        setFormat(converter, kAudioUnitScope_Input, 0, mono);
        // With stereo at 48 kHz on both outputs no stage has to resample, so samples can arrive
        // unchanged. Otherwise the units keep their default rate and the signal is converted on
        // the way to the device.
        if (exact) {
            setFormat(converter, kAudioUnitScope_Output, 0, stereo);
            setFormat(mixer, kAudioUnitScope_Output, 0, stereo);
        }
        // The varispeed is the head of the pull chain: the output unit pulls the mixer, the mixer
        // the converter, the converter the varispeed, and that one calls outputProc().
        AURenderCallbackStruct out{&Chain::outputProc, this};
        EXPECT_EQ(AudioUnitSetProperty(varispeed, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, &out, sizeof out), noErr);
        EXPECT_EQ(AUGraphConnectNodeInput(graph, varispeedNode, 0, converterNode, 0), noErr);
        EXPECT_EQ(AUGraphConnectNodeInput(graph, converterNode, 0, mixerNode, 0), noErr);
        EXPECT_EQ(AUGraphConnectNodeInput(graph, mixerNode, 0, outputNode, 0), noErr);
        // Initialising comes last, once formats, callback and connections are in place, since it
        // prepares the units for exactly that arrangement.
        EXPECT_EQ(AUGraphInitialize(graph), noErr);
    }

    ~Chain() {
        // The units are stopped and disposed of in the destructor's body, while the members still
        // exist. The callbacks use the ring and the captured buffer through this object, so
        // neither may be destroyed while a cycle could still run.
        AudioOutputUnitStop(input);
        AudioComponentInstanceDispose(input);
        AUGraphStop(graph);
        DisposeAUGraph(graph);
        CoreAudioSimulation::reset();
    }

    void start() {
        // The input starts first so that the ring is being filled when the graph begins to read
        // from it.
        ASSERT_EQ(AudioOutputUnitStart(input), noErr);
        ASSERT_EQ(AUGraphStart(graph), noErr);
    }

    std::vector<float> run(double seconds) {
        // Returns once the simulated time has passed, without waiting for real time to match. A
        // step of 0.0 moves nothing and just reads the capture.
        EXPECT_TRUE(CoreAudioSimulation::advanceClock(uint64_t(seconds * kSecond)));
        // Interleaved stereo from the beginning of the capture, not just from this step. After two
        // runs of 0.5 s the second result holds about 48000 frames, so positions noted earlier
        // remain valid indices.
        return CoreAudioSimulation::capturedOutput(phones);
    }

    // The graph must be open. It may already be running, in which case the new node takes part
    // after the next AUGraphUpdate(). The graph owns the unit handed back.
    AUNode add(OSType type, OSType subtype, AudioUnit* unit) {
        AudioComponentDescription d{type, subtype, kAudioUnitManufacturer_Apple, 0, 0};
        AUNode node = 0;
        EXPECT_EQ(AUGraphAddNode(graph, &d, &node), noErr);
        EXPECT_EQ(AUGraphNodeInfo(graph, node, nullptr, unit), noErr);
        // Largest number of frames one render may ask for. The property has to be set before the
        // unit is initialised, hence here, directly after the node is added.
        const UInt32 slice = 1600;
        EXPECT_EQ(AudioUnitSetProperty(*unit, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0, &slice, 4), noErr);
        return node;
    }

    // The input callback brings no audio of its own: it announces that frames are ready, and the
    // unit has to be rendered to obtain them.
    static OSStatus inputProc(void* ref, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* time, UInt32 bus,
                              UInt32 frames, AudioBufferList*) {
        auto* c = static_cast<Chain*>(ref);
        // One mono buffer over the preallocated memory, its size in bytes: 512 frames give 2048.
        AudioBufferList list{1, {{1, frames * 4, c->captured.data()}}};
        const OSStatus status = AudioUnitRender(c->input, flags, time, bus, frames, &list);
        if (status != noErr) return status;
        // Filed under the microphone's sample time, not a running count, so a skipped cycle leaves
        // a gap at the right place instead of shifting all later audio. A failed render returns
        // earlier and stores nothing.
        return c->ring.Store(&list, frames, SInt64(time->mSampleTime));
    }

    static OSStatus outputProc(void* ref, AudioUnitRenderActionFlags*, const AudioTimeStamp* time, UInt32,
                               UInt32 frames, AudioBufferList* io) {
        auto* c = static_cast<Chain*>(ref);
        // Reads the past: with a delay of 2048, a cycle stamped 2560 gets the frames stored from
        // 512 on. The distance covers the time by which output stamps run ahead of what the
        // microphone has delivered.
        const CARingBufferError result = c->ring.Fetch(io, frames, SInt64(time->mSampleTime) - c->delay);
        // These two results mean the request lies wholly outside the stored range, as in the first
        // cycles, where time minus delay falls before the first stored frame. The buffers are then
        // silenced, and the cycle still succeeds so that the graph keeps running.
        if (result == kCARingBufferFetch_EndsBeforeStart || result == kCARingBufferFetch_StartsAfterEnd)
            for (UInt32 b = 0; b < io->mNumberBuffers; ++b) std::fill_n(static_cast<float*>(io->mBuffers[b].mData), frames, 0.0f);
        return noErr;
    }

    AudioObjectID mic = 0, phones = 0;
    AudioUnit input = nullptr, varispeed = nullptr, converter = nullptr, mixer = nullptr, output = nullptr;
    AUGraph graph = nullptr;
    AUNode mixerNode = 0, outputNode = 0, varispeedNode = 0, converterNode = 0;
    // Written by inputProc() and read by outputProc(), which belong to different devices. They
    // share no other audio data.
    CARingBuffer ring;
    std::vector<float> captured;
    SInt64 delay = 0;
};

// The first played frame of the tone, in stereo frames.
size_t firstSound(const std::vector<float>& out) {
    // Looks at the left channel alone and returns a frame index, not a sample index.
    for (size_t f = 0; f * 2 < out.size(); ++f)
        if (out[f * 2] != 0.0f) return f;
    // Silence yields the sample count, which is larger than any frame index, so the bounds check
    // in expectTone() fails instead of reading past the end.
    return out.size();
}

// Finds the tone's start itself, so the latency is not part of this check. The equality is exact:
// it holds because the gains used are 1 and 0.25, and scaling a float by a power of two does not
// round.
void expectTone(const std::vector<float>& out, float gain, size_t frames) {
    const size_t start = firstSound(out);
    // Stops before the loop could leave the capture. For one second of output and 40000 frames,
    // the tone has to begin before frame 8000.
    ASSERT_LT(start + frames, out.size() / 2);
    for (size_t j = 0; j < frames; ++j) {
        ASSERT_EQ(out[(start + j) * 2], tone(j) * gain) << "frame " << j;
        ASSERT_EQ(out[(start + j) * 2 + 1], tone(j) * gain) << "frame " << j;
    }
}

TEST(Graph, WithTheDevicesFormatsAToneArrivesBitExact) {
    Chain chain(true);
    chain.start();
    const auto out = chain.run(1.0);
    // One second is about 48000 frames and the tone starts at 1536, which leaves some 46000 to
    // compare, enough for 40000.
    expectTone(out, 1.0f, 40000);
    // The ring's delay less one buffer: a cycle's output time stamp lies one buffer ahead.
    EXPECT_EQ(firstSound(out), 2048u - 512u);
}

// sox's "stat" of the captured stereo frames after the first half second.
std::string soxStat(const std::vector<float>& out) {
    // The process id in the name keeps test processes running side by side from overwriting each
    // other's file.
    const auto path = std::filesystem::temp_directory_path() / ("at-graph-" + std::to_string(::getpid()) + ".raw");
    {
        std::ofstream file(path, std::ios::binary);
        // Counted in floats: 24000 frames of two channels are 48000 values. The capture must be
        // longer than that, as the skip is subtracted from its size. It removes the leading
        // silence, which would pull the RMS value down.
        const size_t skip = size_t(kRate / 2) * 2;
        file.write(reinterpret_cast<const char*>(out.data() + skip), std::streamsize((out.size() - skip) * 4));
    }
    // The raw file has no header, so rate, encoding and channels are spelled out. "remix 1" keeps
    // the left channel, and stderr is redirected because that is where stat prints its figures.
    const std::string command = "sox -t raw -r 48000 -e floating-point -b 32 -c 2 '" + path.string() + "' -n remix 1 stat 2>&1";
    std::string result;
    if (FILE* p = popen(command.c_str(), "r")) {
        char line[256];
        while (fgets(line, sizeof line, p)) result += line;
        pclose(p);
    }
    std::filesystem::remove(path);
    return result;
}

// The label must carry sox's own padding, such as "RMS     amplitude". A label that is not found
// gives -1, which is outside both expected ranges, so a missing sox shows up as a failure with its
// output attached.
double statValue(const std::string& stat, const std::string& label) {
    const size_t at = stat.find(label);
    if (at == std::string::npos) return -1;
    return std::stod(stat.substr(stat.find(':', at) + 1));
}

TEST(Graph, ThroughTheDefaultFormatsAToneKeepsItsFrequencyAndLevelAndRunsRepeat) {
    std::vector<float> first, second;
    // The Chain is destroyed at the end of each pass, which resets the simulation, so the second
    // run starts from the same state as the first.
    for (auto* out : {&first, &second}) {
        Chain chain(false, size_t(kRate) * 3);
        chain.start();
        *out = chain.run(1.5);
    }
    ASSERT_EQ(first.size(), second.size());
    // Compares all samples for equality. Any dependence on thread timing or on state left in a
    // converter would show here even if level and frequency were right.
    EXPECT_TRUE(first == second) << "two runs of the same input differ";
    const std::string stat = soxStat(first);
    EXPECT_NEAR(statValue(stat, "Rough   frequency"), 1000.0, 20.0) << stat;
    // A sine of peak 0.5 has an RMS of 0.5 / 1.414, about 0.354.
    EXPECT_NEAR(statValue(stat, "RMS     amplitude"), 0.5 / std::sqrt(2.0), 0.01) << stat;
}

float parameter(AudioUnit unit, AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element, OSStatus* status = nullptr) {
    // A value outside the range of any expected reading, so a failed call that leaves it untouched
    // cannot pass for a level.
    float v = 999.0f;
    const OSStatus s = AudioUnitGetParameter(unit, id, scope, element, &v);
    if (status) *status = s;
    return v;
}

TEST(Graph, VolumesScaleExactlyAndMetersReadDecibels) {
    Chain chain(true);
    ASSERT_EQ(AudioUnitSetParameter(chain.mixer, kMultiChannelMixerParam_Volume, kAudioUnitScope_Input, 0, 0.5f, 0), noErr);
    // The output unit's volume comes after the mixer. It counts in the played gain, 0.5 * 0.5 =
    // 0.25, but not in the mixer's meters.
    ASSERT_EQ(AudioUnitSetParameter(chain.output, kHALOutputParam_Volume, kAudioUnitScope_Global, 0, 0.5f, 0), noErr);
    EXPECT_EQ(AudioUnitSetParameter(chain.mixer, kMultiChannelMixerParam_Volume, kAudioUnitScope_Input, 9, 0.5f, 0),
              kAudioUnitErr_InvalidParameter);  // nine buses: 0 to 8
    chain.start();
    const auto out = chain.run(1.0);
    expectTone(out, 0.25f, 40000);

    // A 0.5 sine has an average power of 1/8 (-9.03 dB); the bus volume halves it after the meter.
    OSStatus status = 0;
    EXPECT_NEAR(parameter(chain.mixer, kMultiChannelMixerParam_PreAveragePower, kAudioUnitScope_Input, 0, &status), -9.03, 0.2);
    EXPECT_EQ(status, noErr);
    // The second channel: the channel number is added to the parameter's id. The mono tone was
    // spread to both, so it reads the same.
    EXPECT_NEAR(parameter(chain.mixer, kMultiChannelMixerParam_PreAveragePower + 1, kAudioUnitScope_Input, 0), -9.03, 0.2);
    // Measured after the bus volume: halving the amplitude takes off 6.02 dB, and -9.03 - 6.02 =
    // -15.05.
    EXPECT_NEAR(parameter(chain.mixer, kMultiChannelMixerParam_PostAveragePower, kAudioUnitScope_Output, 0), -15.05, 0.2);
    // Bus 4 exists but nothing is connected to it. That is a valid reading at the floor of the
    // scale, unlike bus 12 below, which does not exist.
    EXPECT_EQ(parameter(chain.mixer, kMultiChannelMixerParam_PreAveragePower, kAudioUnitScope_Input, 4), -120.0f);
    // Readings that cannot be had are errors, never a value.
    parameter(chain.mixer, kMultiChannelMixerParam_PostAveragePower + 5, kAudioUnitScope_Output, 0, &status);
    EXPECT_NE(status, noErr);
    parameter(chain.mixer, kMultiChannelMixerParam_PreAveragePower, kAudioUnitScope_Input, 12, &status);
    EXPECT_NE(status, noErr);
    setUInt32(chain.mixer, kAudioUnitProperty_MeteringMode, kAudioUnitScope_Output, 0, 0);
    parameter(chain.mixer, kMultiChannelMixerParam_PreAveragePower, kAudioUnitScope_Input, 0, &status);
    EXPECT_NE(status, noErr);
}

// Levels cost only while they are read: after more than the lease without a read the mixer
// stops metering and shows no reading; a read starts it again for the next cycles, and reads
// that keep coming keep it going.
TEST(Graph, MetersAreComputedOnlyWhileSomeoneReadsThem) {
    // Fifteen seconds of tone cover the 13.05 seconds run below. With less input a meter could
    // read the floor because the tone had ended.
    Chain chain(true, size_t(kRate) * 15);
    chain.start();
    const auto pre = [&] { return parameter(chain.mixer, kMultiChannelMixerParam_PreAveragePower, kAudioUnitScope_Input, 0); };
    const auto post = [&] { return parameter(chain.mixer, kMultiChannelMixerParam_PostAveragePower, kAudioUnitScope_Output, 0); };
    chain.run(1.0);
    EXPECT_NEAR(pre(), -9.03, 0.2);  // switched on a second ago
    chain.run(6.0);
    // The gap of six seconds outlasts the lease, so this read finds no level. It also counts as a
    // read and so renews the lease, which is why the short run after it is enough to bring the
    // level back.
    EXPECT_EQ(pre(), -120.0f);
    EXPECT_EQ(post(), -120.0f);
    // 0.05 s is 2400 frames, several device cycles, so the restarted meter has whole cycles of
    // tone to average.
    chain.run(0.05);
    EXPECT_NEAR(pre(), -9.03, 0.2);
    for (int i = 0; i < 3; ++i) {
        // Two seconds lie within the lease. The three passes together last as long as the gap that
        // stopped the meter, so it is the reads in between that keep it going.
        chain.run(2.0);
        EXPECT_NEAR(pre(), -9.03, 0.2) << i;
    }
}

// Atomic because the render callback counts on an IO thread while the test reads from its own.
std::atomic<long> gExtraCalls{0};

OSStatus constantSource(void*, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32 frames, AudioBufferList* io) {
    gExtraCalls.fetch_add(1);
    // 0.125 makes the source visible as a constant offset on the tone.
    for (UInt32 b = 0; b < io->mNumberBuffers; ++b) std::fill_n(static_cast<float*>(io->mBuffers[b].mData), frames, 0.125f);
    return noErr;
}

TEST(Graph, BothUpdateFormsOnARunningGraph) {
    Chain chain(true);
    chain.start();
    chain.run(0.5);
    // Frames captured before the graph is changed. Later probes are placed relative to this point.
    const size_t before = chain.run(0.0).size() / 2;

    // Adding: the form with an out flag returns at once; the next cycles play the new input.
    AudioUnit extra = nullptr;
    const AUNode extraNode = chain.add(kAudioUnitType_FormatConverter, kAudioUnitSubType_AUConverter, &extra);
    const auto stereo = CAStreamBasicDescription(kRate, 2, CAStreamBasicDescription::kPCMFormatFloat32, false);
    setFormat(extra, kAudioUnitScope_Input, 0, stereo);
    setFormat(extra, kAudioUnitScope_Output, 0, stereo);
    setFormat(chain.mixer, kAudioUnitScope_Input, 1, stereo);
    AURenderCallbackStruct cb{&constantSource, nullptr};
    ASSERT_EQ(AudioUnitSetProperty(extra, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, &cb, sizeof cb), noErr);
    ASSERT_EQ(AUGraphConnectNodeInput(chain.graph, extraNode, 0, chain.mixerNode, 1), noErr);
    Boolean updated = false;
    ASSERT_EQ(AUGraphUpdate(chain.graph, &updated), noErr);
    auto out = chain.run(0.5);
    ASSERT_GT(gExtraCalls.load(), 0);
    // A quarter of a second after the change: about frame 36000 of the 48000 captured by then,
    // past the cycles in which the update takes effect.
    const size_t probe = before + 12000;
    // The new source joins half a second in, so the first sound is still the tone's, and probe -
    // start is the tone's own frame number.
    const size_t start = firstSound(out);
    EXPECT_EQ(out[probe * 2], tone(probe - start) + 0.125f);

    // Removing: the blocking form returns between clock advances, and the removed node is
    // never rendered again.
    ASSERT_EQ(AUGraphDisconnectNodeInput(chain.graph, chain.mixerNode, 1), noErr);
    ASSERT_EQ(AUGraphRemoveNode(chain.graph, extraNode), noErr);
    ASSERT_EQ(AUGraphUpdate(chain.graph, nullptr), noErr);
    // Read after the blocking update has returned. From that moment the removed node must not be
    // rendered, so even one more call would be an error.
    const long calls = gExtraCalls.load();
    out = chain.run(0.5);
    EXPECT_EQ(gExtraCalls.load(), calls);
    const size_t late = out.size() / 2 - 100;
    // The constant is gone and the tone is in phase with its start: neither update dropped or
    // repeated a frame.
    EXPECT_EQ(out[late * 2], tone(late - start));

    // A stopped graph updates at once as well.
    ASSERT_EQ(AUGraphStop(chain.graph), noErr);
    // Starts as the opposite of the expected answer, so a call that writes nothing cannot pass.
    Boolean running = true;
    AUGraphIsRunning(chain.graph, &running);
    EXPECT_FALSE(running);
    ASSERT_EQ(AUGraphDisconnectNodeInput(chain.graph, chain.mixerNode, 0), noErr);
    ASSERT_EQ(AUGraphUpdate(chain.graph, nullptr), noErr);
}

// An effect whose plug-in refuses every layout it is prepared for.
struct RefusingInstance {};
// Has no state; its address merely serves as a non-null instance. It has static storage, which is
// why closing frees nothing.
RefusingInstance gRefusing;
AudioComponentPlugInInstance* openRefusing() { return reinterpret_cast<AudioComponentPlugInInstance*>(&gRefusing); }
void closeRefusing(AudioComponentPlugInInstance*) {}
// A negative result refuses the layout, whatever the rate, slice or channel count.
int32_t refuse(AudioComponentPlugInInstance*, double, uint32_t, uint32_t) { return -1; }
AudioComponentPlugInInterface refusingTable() {
    // Value-initialised, so the entries not set below are null.
    AudioComponentPlugInInterface table{};
    table.interfaceVersion = 1;
    table.open = openRefusing;
    table.close = closeRefusing;
    table.prepare = refuse;
    return table;
}
// Registered by address, hence at namespace scope, where it outlives the registration.
const AudioComponentPlugInInterface kRefusingTable = refusingTable();

// One effect that cannot be prepared is skipped alone: the chain around it plays on, on a
// running graph's update as on a new initialisation, and its plug-in is known as skipped.
TEST(Graph, AnEffectThatCannotBePreparedIsSkippedAndTheMixPlaysOn) {
    AudioToolboxSimulation::reset();
    const AudioComponentDescription refusing{kAudioUnitType_Effect, FourCC("Rfse"), FourCC("Test"), 0, 0};
    // Registered before the graph adds a node with this description, as the component has to be
    // found by then.
    AudioToolboxSimulation::registerComponent(refusing, "Test: Refusing", 1, &kRefusingTable);
    Chain chain(true);
    chain.start();
    chain.run(0.5);
    const size_t before = chain.run(0.0).size() / 2;
    AUNode effectNode = 0;
    AudioUnit effect = nullptr;
    ASSERT_EQ(AUGraphAddNode(chain.graph, &refusing, &effectNode), noErr);
    ASSERT_EQ(AUGraphNodeInfo(chain.graph, effectNode, nullptr, &effect), noErr);
    const auto stereo = CAStreamBasicDescription(kRate, 2, CAStreamBasicDescription::kPCMFormatFloat32, false);
    setFormat(effect, kAudioUnitScope_Input, 0, stereo);
    setFormat(effect, kAudioUnitScope_Output, 0, stereo);
    // Bus 0 is rewired from converter -> mixer to converter -> effect -> mixer. The three calls
    // take effect together in the update below.
    ASSERT_EQ(AUGraphDisconnectNodeInput(chain.graph, chain.mixerNode, 0), noErr);
    ASSERT_EQ(AUGraphConnectNodeInput(chain.graph, chain.converterNode, 0, effectNode, 0), noErr);
    ASSERT_EQ(AUGraphConnectNodeInput(chain.graph, effectNode, 0, chain.mixerNode, 0), noErr);
    // The update succeeds although the effect refused: the refusal is recorded for the component
    // and not returned as the graph's error.
    EXPECT_EQ(AUGraphUpdate(chain.graph, nullptr), noErr);
    EXPECT_TRUE(AUGraphEffectIsSkipped(&refusing));
    auto out = chain.run(0.5);
    const size_t start = firstSound(out), probe = before + 12000;
    // Equal to the unprocessed tone, so audio passes around the skipped effect unchanged and
    // without a shift in time.
    EXPECT_EQ(out[probe * 2], tone(probe - start));
    EXPECT_EQ(out[probe * 2 + 1], tone(probe - start));

    ASSERT_EQ(AUGraphStop(chain.graph), noErr);
    // Initialising again prepares the units afresh, so the effect gets to refuse a second time,
    // now outside a running update.
    ASSERT_EQ(AUGraphUninitialize(chain.graph), noErr);
    EXPECT_EQ(AUGraphInitialize(chain.graph), noErr) << "the graph initialises without the effect";
    Boolean initialized = false;
    AUGraphIsInitialized(chain.graph, &initialized);
    EXPECT_TRUE(initialized);
    AudioToolboxSimulation::reset();
}

OSStatus countOn(AudioObjectID, const AudioTimeStamp*, const AudioBufferList*, const AudioTimeStamp*, AudioBufferList*,
                 const AudioTimeStamp*, void*) {
    // Counting is switched per thread, so what the test's own thread allocates meanwhile is left
    // out of the total.
    AllocationCounting::countOnThisThread(true);
    return noErr;
}
OSStatus countOff(AudioObjectID, const AudioTimeStamp*, const AudioBufferList*, const AudioTimeStamp*, AudioBufferList*,
                  const AudioTimeStamp*, void*) {
    AllocationCounting::countOnThisThread(false);
    return noErr;
}

TEST(Graph, TheIOThreadsAllocateNothing) {
    // Both paths are measured, since the resampling one runs conversion code that the exact one
    // does not need.
    for (bool exact : {true, false}) {
        Chain chain(exact);
        // Procs run in the order they were made: the units' run between the two probes.
        AudioDeviceIOProcID id = nullptr;
        for (AudioObjectID device : {chain.mic, chain.phones}) {
            ASSERT_EQ(AudioDeviceCreateIOProcID(device, &countOn, nullptr, &id), noErr);
            ASSERT_EQ(AudioDeviceStart(device, id), noErr);
        }
        chain.start();
        for (AudioObjectID device : {chain.mic, chain.phones}) {
            ASSERT_EQ(AudioDeviceCreateIOProcID(device, &countOff, nullptr, &id), noErr);
            ASSERT_EQ(AudioDeviceStart(device, id), noErr);
        }
        // Cleared after the starts, so that the total covers running cycles and not the setup.
        AllocationCounting::resetTotal();
        chain.run(0.5);
        EXPECT_EQ(AllocationCounting::total(), 0) << (exact ? "exact" : "resampling");
        for (AudioObjectID device : {chain.mic, chain.phones}) {
            // The variable id is reused for all the procs and ends up holding the last one, so
            // they are stopped and destroyed by function pointer. This happens before the Chain
            // goes away and resets the devices.
            AudioDeviceStop(device, &countOn);
            AudioDeviceStop(device, &countOff);
            AudioDeviceDestroyIOProcID(device, &countOn);
            AudioDeviceDestroyIOProcID(device, &countOff);
        }
    }
}

}  // namespace

namespace {

// The renderer sink's arrangement: an output unit and a converter outside any graph, the output
// unit's callback (set in the global scope) rendering the converter, which takes 16-bit
// interleaved frames.
struct SinkStyle {
    AudioUnit output = nullptr, converter = nullptr;
    // Frames produced so far. It runs on from call to call, so the ramp does not restart at the
    // edge of a cycle.
    size_t position = 0;

    static OSStatus outputCallback(void* ref, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* time, UInt32 bus,
                                   UInt32 frames, AudioBufferList* io) {
        // Passes the output unit's buffers straight on, so the converter writes its result in
        // place without a copy between them.
        return AudioUnitRender(static_cast<SinkStyle*>(ref)->converter, flags, time, bus, frames, io);
    }
    static OSStatus converterCallback(void* ref, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32,
                                      UInt32 frames, AudioBufferList* io) {
        auto* self = static_cast<SinkStyle*>(ref);
        auto* samples = static_cast<int16_t*>(io->mBuffers[0].mData);
        for (UInt32 f = 0; f < frames; ++f, ++self->position) {
            // A ramp from -1000 to 999 that starts over every 2000 frames, with the right channel
            // negated. A lost frame, swapped channels or wrong interleaving would therefore change
            // the values.
            samples[2 * f] = int16_t(self->position % 2000) - 1000;
            samples[2 * f + 1] = int16_t(-samples[2 * f]);
        }
        return noErr;
    }
};

TEST(Graph, ARendererOutsideAGraphConvertsIntegerInterleavedInput) {
    CoreAudioSimulation::reset();
    CoreAudioSimulation::useDrivenClock();
    const AudioObjectID phones = CoreAudioSimulation::addDevice(CoreAudioSimulation::headphones());
    // The output unit is never told its device here; it has to pick up the default one, which the
    // format check below confirms.
    CoreAudioSimulation::setDefaultDevice(kAudioHardwarePropertyDefaultOutputDevice, phones);
    CoreAudioSimulation::captureOutput(phones, 48000);
    SinkStyle sink;
    sink.output = findAndCreate(kAudioUnitType_Output, kAudioUnitSubType_HALOutput);
    sink.converter = findAndCreate(kAudioUnitType_FormatConverter, kAudioUnitSubType_AUConverter);
    AURenderCallbackStruct out{&SinkStyle::outputCallback, &sink}, conv{&SinkStyle::converterCallback, &sink};
    ASSERT_EQ(AudioUnitSetProperty(sink.output, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Global, 0, &out, sizeof out), noErr);
    ASSERT_EQ(AudioUnitSetProperty(sink.converter, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Global, 0, &conv, sizeof conv), noErr);
    AudioStreamBasicDescription device{};
    UInt32 size = sizeof device;
    // The output scope of element 0 is the device's side. The format read there is then used for
    // the unit's client side and the converter's output, leaving the integer conversion as the one
    // step that changes the samples.
    ASSERT_EQ(AudioUnitGetProperty(sink.output, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, &device, &size), noErr);
    EXPECT_EQ(device.mSampleRate, 48000.0);  // the default output device's format
    EXPECT_EQ(device.mChannelsPerFrame, 2u);
    setFormat(sink.output, kAudioUnitScope_Input, 0, device);
    setFormat(sink.converter, kAudioUnitScope_Output, 0, device);
    setFormat(sink.converter, kAudioUnitScope_Input, 0, CAStreamBasicDescription(48000, 2, CAStreamBasicDescription::kPCMFormatInt16, true));
    ASSERT_EQ(AudioUnitInitialize(sink.output), noErr);
    // The converter has to be initialised before the output unit starts, because the first device
    // cycle already renders it.
    ASSERT_EQ(AudioUnitInitialize(sink.converter), noErr);
    ASSERT_EQ(AudioOutputUnitStart(sink.output), noErr);
    ASSERT_TRUE(CoreAudioSimulation::advanceClock(kSecond / 2));
    ASSERT_EQ(AudioOutputUnitStop(sink.output), noErr);
    const auto played = CoreAudioSimulation::capturedOutput(phones);
    ASSERT_GE(played.size(), 20000u);
    for (size_t f = 0; f < 10000; ++f) {
        // 16-bit samples become floats by dividing by 32768, which a float represents exactly:
        // -1000 gives -0.030517578125. Frame 0 has to be the first one played, as no offset is
        // searched for.
        const float left = float(int(f % 2000) - 1000) / 32768.0f;
        ASSERT_EQ(played[2 * f], left) << f;
        ASSERT_EQ(played[2 * f + 1], -left) << f;
    }
    AudioComponentInstanceDispose(sink.converter);
    AudioComponentInstanceDispose(sink.output);
    CoreAudioSimulation::reset();
}

// A 1 kHz tone at 48 kHz, rendered on request (sample times count frames).
OSStatus toneSource(void*, AudioUnitRenderActionFlags*, const AudioTimeStamp* time, UInt32, UInt32 frames,
                    AudioBufferList* io) {
    for (UInt32 f = 0; f < frames; ++f) {
        // Computed from the time stamp, not from a counter. When a long cycle is rendered in
        // several slices, their stamps must advance by the frames already done, or the tone would
        // jump at the seams.
        const float value = tone(size_t(time->mSampleTime) + f);
        for (UInt32 b = 0; b < io->mNumberBuffers; ++b) static_cast<float*>(io->mBuffers[b].mData)[f] = value;
    }
    return noErr;
}

// The hardware unit plays device cycles longer than its slice (8192 frames against 1156), and
// when the device's rate changes while it runs it converts its client's 48 kHz to the new rate:
// the tone keeps its frequency and level.
TEST(Graph, TheHardwareUnitPlaysLongCyclesAndFollowsTheDevicesRate) {
    CoreAudioSimulation::reset();
    CoreAudioSimulation::useDrivenClock();
    const AudioObjectID phones = CoreAudioSimulation::addDevice(CoreAudioSimulation::headphones());
    const AudioObjectPropertyAddress size{kAudioDevicePropertyBufferFrameSize, kAudioObjectPropertyScopeGlobal,
                                          kAudioObjectPropertyElementMain};
    const UInt32 frames = 8192;
    // Set before the unit is created, so it meets the long cycle from its first render.
    ASSERT_EQ(AudioObjectSetPropertyData(phones, &size, 0, nullptr, sizeof frames, &frames), noErr);
    AudioUnit output = findAndCreate(kAudioUnitType_Output, kAudioUnitSubType_HALOutput);
    AudioDeviceID device = phones;
    ASSERT_EQ(AudioUnitSetProperty(output, kAudioOutputUnitProperty_CurrentDevice, kAudioUnitScope_Global, 0, &device,
                                   sizeof device), noErr);
    AURenderCallbackStruct source{&toneSource, nullptr};
    ASSERT_EQ(AudioUnitSetProperty(output, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, &source,
                                   sizeof source), noErr);
    // The client's format stays at 48 kHz mono throughout; only the device's rate changes in the
    // loop.
    setFormat(output, kAudioUnitScope_Input, 0, CAStreamBasicDescription(kRate, 1, CAStreamBasicDescription::kPCMFormatFloat32, false));
    ASSERT_EQ(AudioUnitInitialize(output), noErr);
    ASSERT_EQ(AudioOutputUnitStart(output), noErr);

    for (const Float64 rate : {48000.0, 44100.0}) {
        SCOPED_TRACE(rate);
        const AudioObjectPropertyAddress nominal{kAudioDevicePropertyNominalSampleRate, kAudioObjectPropertyScopeGlobal,
                                                 kAudioObjectPropertyElementMain};
        ASSERT_EQ(AudioObjectSetPropertyData(phones, &nominal, 0, nullptr, sizeof rate, &rate), noErr);
        // The unit learns of a new rate by notification. Waiting here makes sure the capture that
        // follows belongs to the new rate alone.
        ASSERT_TRUE(CoreAudioSimulation::waitForNotifications());
        CoreAudioSimulation::captureOutput(phones, size_t(rate));
        ASSERT_TRUE(CoreAudioSimulation::advanceClock(kSecond));
        const auto played = CoreAudioSimulation::capturedOutput(phones);
        ASSERT_GE(played.size(), size_t(rate));
        std::vector<float> left(played.size() / 2);
        for (size_t f = 0; f < left.size(); ++f) left[f] = played[2 * f];
        // The first quarter is left out, as it may hold the transition to the new rate. Without
        // conversion, 48 kHz frames played at 44.1 kHz would sound at 918.75 Hz, and the fit at
        // 1000 Hz would miss.
        const auto fit = sinemeasure::fitSine(left.data(), left.size() / 4, left.size(), 1000.0, rate);
        EXPECT_NEAR(fit.amplitude, 0.5, 0.01);
        EXPECT_LT(fit.thdnDb(), -60.0);
    }
    AudioOutputUnitStop(output);
    AudioComponentInstanceDispose(output);
    CoreAudioSimulation::reset();
}

// The device's rate changes (its notice thread) while a rebuild reads the unit's device-side
// formats (the main thread): every read is one whole format, of the old rate or the new one (the
// thread sanitizer's build shows a read that is not ordered with the notice's write).
TEST(Graph, TheHardwareUnitsFormatsReadWhileTheDevicesRateChanges) {
    CoreAudioSimulation::reset();
    const AudioObjectID phones = CoreAudioSimulation::addDevice(CoreAudioSimulation::headphones());
    AudioUnit output = findAndCreate(kAudioUnitType_Output, kAudioUnitSubType_HALOutput);
    AudioDeviceID device = phones;
    ASSERT_EQ(AudioUnitSetProperty(output, kAudioOutputUnitProperty_CurrentDevice, kAudioUnitScope_Global, 0, &device,
                                   sizeof device), noErr);
    std::atomic<bool> done{false};
    std::thread changer([&] {
        const AudioObjectPropertyAddress nominal{kAudioDevicePropertyNominalSampleRate, kAudioObjectPropertyScopeGlobal,
                                                 kAudioObjectPropertyElementMain};
        for (int i = 0; i < 200; ++i) {
            // The last pass has i = 199, which is odd, so the sequence ends at 44100. The final
            // check depends on it.
            const Float64 rate = i % 2 ? 44100.0 : 48000.0;
            AudioObjectSetPropertyData(phones, &nominal, 0, nullptr, sizeof rate, &rate);
            std::this_thread::yield();
        }
        // The flag is raised after the outstanding notices have been delivered, so the format read
        // after the join is the settled one.
        CoreAudioSimulation::waitForNotifications();
        done.store(true);
    });
    long reads = 0;
    // At least 100 reads, even if the changer finishes first.
    while (!done.load() || reads < 100) {
        AudioStreamBasicDescription format{};
        UInt32 size = sizeof format;
        ASSERT_EQ(AudioUnitGetProperty(output, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, &format, &size),
                  noErr);
        EXPECT_TRUE(format.mSampleRate == 48000.0 || format.mSampleRate == 44100.0) << format.mSampleRate;
        ++reads;
    }
    changer.join();
    AudioStreamBasicDescription format{};
    UInt32 size = sizeof format;
    ASSERT_EQ(AudioUnitGetProperty(output, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, &format, &size),
              noErr);
    EXPECT_EQ(format.mSampleRate, 44100.0) << "the last rate is the unit's";
    AudioComponentInstanceDispose(output);
    CoreAudioSimulation::reset();
}

// A running unit moved from headphones whose rate keeps changing (their notices on the way) to
// speakers at 96 kHz runs at the speakers' rate: a late notice of the headphones is not taken
// for the new device's, neither at once nor by its first IO cycles.
TEST(Graph, TheHardwareUnitMovedToAnotherDeviceTakesThatDevicesRate) {
    CoreAudioSimulation::reset();
    CoreAudioSimulation::useDrivenClock();
    const AudioObjectID phones = CoreAudioSimulation::addDevice(CoreAudioSimulation::headphones());
    auto speakersSpec = CoreAudioSimulation::builtInSpeakers();
    // Neither of the headphones' two rates, so a notice taken from the wrong device is
    // recognisable by its value.
    speakersSpec.sampleRate = 96000.0;
    const AudioObjectID speakers = CoreAudioSimulation::addDevice(speakersSpec);
    AudioUnit output = findAndCreate(kAudioUnitType_Output, kAudioUnitSubType_HALOutput);
    const auto moveTo = [&](AudioDeviceID device) {
        ASSERT_EQ(AudioUnitSetProperty(output, kAudioOutputUnitProperty_CurrentDevice, kAudioUnitScope_Global, 0,
                                       &device, sizeof device), noErr);
    };
    const auto deviceRate = [&] {
        AudioStreamBasicDescription format{};
        UInt32 size = sizeof format;
        EXPECT_EQ(AudioUnitGetProperty(output, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, &format, &size),
                  noErr);
        return format.mSampleRate;
    };
    moveTo(phones);
    ASSERT_EQ(AudioUnitInitialize(output), noErr);  // without a source it plays silence
    ASSERT_EQ(AudioOutputUnitStart(output), noErr);
    const AudioObjectPropertyAddress nominal{kAudioDevicePropertyNominalSampleRate, kAudioObjectPropertyScopeGlobal,
                                             kAudioObjectPropertyElementMain};
    // The headphones' rate keeps changing, so that their notices meet the moves.
    std::atomic<bool> done{false};
    std::thread changer([&] {
        for (int i = 0; !done.load(); ++i) {
            const Float64 rate = i % 2 ? 44100.0 : 48000.0;
            AudioObjectSetPropertyData(phones, &nominal, 0, nullptr, sizeof rate, &rate);
            std::this_thread::yield();
        }
    });
    int stale = 0;
    for (int round = 0; round < 150; ++round) {
        moveTo(speakers);
        ASSERT_TRUE(CoreAudioSimulation::waitForNotifications());
        // Ten milliseconds are 960 frames at 96 kHz, which lets the moved unit run on the speakers
        // before its rate is read.
        ASSERT_TRUE(CoreAudioSimulation::advanceClock(10'000'000ull));
        // Counted instead of asserted, so all the rounds run and the changer thread is still
        // joined afterwards.
        if (deviceRate() != 96000.0) ++stale;
        moveTo(phones);
    }
    // The changer uses the headphones, so it is ended before the unit and the devices are taken
    // down.
    done.store(true);
    changer.join();
    EXPECT_EQ(stale, 0) << "rounds left at the headphones' rate";
    AudioOutputUnitStop(output);
    AudioComponentInstanceDispose(output);
    CoreAudioSimulation::reset();
}

// A source whose first armed render holds its cycle (and the gates of the units that pull it)
// until the test lets it go.
std::atomic<bool> gArmed{false};
std::atomic<int> gPhase{0};  // 0 idle, 1 holding a cycle, 2 released
std::atomic<long> gHeldCalls{0};

OSStatus holdingSource(void*, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32 frames, AudioBufferList* io) {
    gHeldCalls.fetch_add(1);
    // The exchange disarms in the same step, so one render holds and the following ones pass
    // straight through, including those after the release.
    if (gArmed.exchange(false)) {
        gPhase.store(1);
        while (gPhase.load() != 2) std::this_thread::yield();
    }
    for (UInt32 b = 0; b < io->mNumberBuffers; ++b) std::fill_n(static_cast<float*>(io->mBuffers[b].mData), frames, 0.125f);
    return noErr;
}

// Keeps a render cycle open for as long as the object is held. holdingSource must already be
// rendered by the graph, since the constructor waits until it has been entered.
struct HeldCycle {
    explicit HeldCycle(Chain& chain) {
        // The phase is reset before the source is armed. In the other order a render could see the
        // 2 left by an earlier release and not hold at all.
        gPhase.store(0);
        gArmed.store(true);
        // The clock is advanced on its own thread because advanceClock() cannot return while the
        // cycle is held.
        clock = std::thread([&chain] { chain.run(0.05); });
        while (gPhase.load() != 1) std::this_thread::yield();
    }
    void release() {
        // May be called twice: the second call, from the destructor, finds the thread already
        // joined. After it returns, the clock is free for the next run().
        gPhase.store(2);
        if (clock.joinable()) clock.join();
    }
    ~HeldCycle() { release(); }
    std::thread clock;
};

TEST(Graph, UpdatesWhileARenderCycleIsUnderWay) {
    Chain chain(true);
    chain.start();
    AudioUnit extra = nullptr;
    const AUNode extraNode = chain.add(kAudioUnitType_FormatConverter, kAudioUnitSubType_AUConverter, &extra);
    const auto stereo = CAStreamBasicDescription(kRate, 2, CAStreamBasicDescription::kPCMFormatFloat32, false);
    setFormat(extra, kAudioUnitScope_Input, 0, stereo);
    setFormat(extra, kAudioUnitScope_Output, 0, stereo);
    AURenderCallbackStruct cb{&holdingSource, nullptr};
    ASSERT_EQ(AudioUnitSetProperty(extra, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, &cb, sizeof cb), noErr);
    ASSERT_EQ(AUGraphConnectNodeInput(chain.graph, extraNode, 0, chain.mixerNode, 1), noErr);
    // No cycle is under way while the clock stands still, so the blocking form returns here
    // without help from another thread.
    ASSERT_EQ(AUGraphUpdate(chain.graph, nullptr), noErr);
    chain.run(0.1);
    ASSERT_GT(gHeldCalls.load(), 0);

    // The form with an out flag returns at once and leaves the change to the IO thread.
    {
        HeldCycle held(chain);
        ASSERT_EQ(AUGraphDisconnectNodeInput(chain.graph, chain.mixerNode, 1), noErr);
        // Starts as true, so the false expected below must have been written by the call.
        Boolean updated = true;
        ASSERT_EQ(AUGraphUpdate(chain.graph, &updated), noErr);
        EXPECT_FALSE(updated);
    }
    // Gives the IO thread cycles in which to apply the pending change. The count is taken
    // afterwards, as a render before that point is still allowed.
    chain.run(0.05);
    const long calls = gHeldCalls.load();
    chain.run(0.1);
    EXPECT_EQ(gHeldCalls.load(), calls) << "the IO thread applied the pending change";

    // The blocking form waits for the cycle under way, and only for it.
    ASSERT_EQ(AUGraphConnectNodeInput(chain.graph, extraNode, 0, chain.mixerNode, 1), noErr);
    ASSERT_EQ(AUGraphUpdate(chain.graph, nullptr), noErr);
    chain.run(0.05);
    std::atomic<bool> returned{false};
    {
        HeldCycle held(chain);
        ASSERT_EQ(AUGraphDisconnectNodeInput(chain.graph, chain.mixerNode, 1), noErr);
        // On a thread of its own, because the call blocks until the held cycle ends and the test
        // has to release that cycle meanwhile.
        std::thread updater([&] {
            AUGraphUpdate(chain.graph, nullptr);
            returned.store(true);
        });
        // Time for the updater to enter the call; an update that did not wait would have returned
        // by then.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_FALSE(returned.load()) << "returned while a render cycle could still use the old topology";
        // The release must come before the join: the updater waits for the cycle, and the cycle
        // waits for this release.
        held.release();
        updater.join();
    }
    EXPECT_TRUE(returned.load());
    // No grace cycle is run first, unlike above: once the blocking form has returned, the source
    // may not be called again.
    const long after = gHeldCalls.load();
    chain.run(0.1);
    EXPECT_EQ(gHeldCalls.load(), after);
}

}  // namespace
