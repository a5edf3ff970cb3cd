// One 512-frame render cycle of a graph's input slots, called as the render thread calls them:
// a device input's outputProc (clock reads, varispeed rate, ring fetch) and an application
// input's capture block stored plus outputProc_AppInput, beside a plain copy of the same bytes.
// "allocations" must stay 0.

#include "audio-toolbox/CARingBuffer.h"
#include "core-audio/AudioHardware.h"
#include "core-audio/Simulation.h"
#include "mixer-config/model/NVTSSystemDevice.h"
#include "mixing-engine/NVTSAudioEngineDelegate.h"
#include "mixing-engine/NVTSAudioEngineGraph.h"
#include "mixing-engine/NVTSAudioGraphMixerInput.h"
#include "portable-core/tests/AllocationCounter.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <vector>

namespace {

// Calls a graph's static render callbacks directly, without starting the graph, on simulated
// devices. Fixture adds a microphone and headphones, builds a graph with one device slot and one
// application slot, and fills the device slot's ring; each benchmark then plays the render thread
// on one of those slots. StereoList supplies the audio buffers and Delegate resolves the device
// identifiers for the graph. A bare memcpy of the same size gives the lower bound to compare with.
constexpr UInt32 kFrames = 512;

// Hands the configuration back unchanged and knows just the identifiers "mic" and "out"; any other
// lookup yields null. Both pointers have to be filled before the graph is built with this
// delegate.
class Delegate : public NVTSAudioEngineDelegate {
public:
    std::shared_ptr<NVTSEngineConfiguration> audioEngineWillApplyConfigurationToMixer(
        const std::shared_ptr<NVTSEngineConfiguration>& configuration, const std::string&) override
    {
        return configuration;
    }
    std::shared_ptr<NVTSSystemDevice> GetSystemAudioInputWithIdentifier(const std::string& id) override
    {
        return id == "mic" ? input : nullptr;
    }
    std::shared_ptr<NVTSSystemDevice> GetSystemAudioOutputWithIdentifier(const std::string& id) override
    {
        return id == "out" ? output : nullptr;
    }
    std::shared_ptr<NVTSSystemDevice> input, output;
};

// A two-buffer list that owns its samples. The buffer pointers refer to the object's own vectors,
// so a copy would still point at the original's samples; use it in place.
struct StereoList {
    StereoList() : left(kFrames, 0.25f), right(kFrames, 0.25f)
    {
        list.mNumberBuffers = 2;
        list.mBuffers[0] = {1, kFrames * 4, left.data()};
        list.mBuffers[1] = {1, kFrames * 4, right.data()};
    }
    // The inner struct has the layout of AudioBufferList with space for a second buffer, which the
    // declared type lacks.
    AudioBufferList* get() { return reinterpret_cast<AudioBufferList*>(&list); }
    std::vector<float> left, right;
    struct {
        UInt32 mNumberBuffers;
        AudioBuffer mBuffers[2];
    } list;
};

// A graph that is built but not started: the benchmark plays its render thread.
struct Fixture {
    Fixture()
    {
        CoreAudioSimulation::reset();
        mic = CoreAudioSimulation::addDevice(CoreAudioSimulation::usbMicrophone());
        auto spec = CoreAudioSimulation::headphones();
        out = CoreAudioSimulation::addDevice(spec);
        // The simulated device's numeric ID travels as decimal text in the last argument, so the
        // devices must have been added before this.
        delegate->input = std::make_shared<NVTSSystemInputDevice>("mic", "mic", NVTSEngineItemTypeSystemDevice, false,
                                                                  NVTSAudioOutputTerminalTypeMicrophone,
                                                                  std::to_string(mic));
        delegate->output = std::make_shared<NVTSSystemOutputDevice>(
            "out", "out", NVTSEngineItemTypeSystemDevice, false, NVTSAudioOutputTerminalTypeHeadphones,
            std::to_string(out));
        auto device = std::make_shared<NVTSAudioGraphMixerInput>(NVTSEngineItemTypeSystemDevice, "mic");
        device->SetIdentifier("mic");
        auto app = std::make_shared<NVTSAudioGraphMixerInput>(NVTSEngineItemTypeApplicationAudio, "app");
        app->SetIdentifier("com.example.player");
        // The order of this vector fixes the slot numbers: the device input is mInputs[0] and the
        // application input mInputs[1], and the benchmarks index them that way.
        graph = std::make_unique<NVTSAudioEngineGraph>(
            std::vector<std::shared_ptr<NVTSAudioGraphMixerInput>>{device, app}, "out", "bench", nullptr, delegate);
        // Both devices are started without an IO proc; they only have to run so that their clocks
        // can be read.
        AudioDeviceStart(mic, nullptr);
        AudioDeviceStart(out, nullptr);
        NVTSAudioEngineGraphInput& slot = graph->mInputs[0];
        StereoList block;
        // Sixteen blocks at times 0 to 7680 fill frames 0 to 8191, so a read around frame 4096 has
        // data on both sides.
        for (SInt64 t = 0; t < 8192; t += kFrames) slot.mRingBuffer->Store(block.get(), kFrames, t);
        // Set by hand because no input callback runs here. Zero in all three gives input and
        // output time the same origin.
        slot.mFirstInputTime = 0;
        slot.mFirstOutputTime = 0;
        slot.mInToOutSampleOffset = 0;
    }
    ~Fixture()
    {
        // The graph goes first, while its devices still exist; left to the member destructors, it
        // would go only after the simulation had been reset.
        graph.reset();
        AudioDeviceStop(mic, nullptr);
        AudioDeviceStop(out, nullptr);
        CoreAudioSimulation::reset();
    }
    std::shared_ptr<Delegate> delegate = std::make_shared<Delegate>();
    AudioObjectID mic = 0, out = 0;
    std::unique_ptr<NVTSAudioEngineGraph> graph;
};

void BM_OutputProcDeviceInput(benchmark::State& state)
{
    Fixture fixture;
    NVTSAudioEngineGraphInput& slot = fixture.graph->mInputs[0];
    StereoList data;
    AudioTimeStamp time{};
    // This time is never advanced, so every pass asks for the same region in the middle of the
    // prefilled ring and nothing has to be stored in between.
    time.mSampleTime = 4096;
    AllocationCounting::resetTotal();
    AllocationCounting::countOnThisThread(true);
    for (auto _ : state) {
        AudioUnitRenderActionFlags flags = 0;
        NVTSAudioEngineGraph::outputProc(&slot, &flags, &time, 0, kFrames, data.get());
        // Makes the compiler treat the rendered samples as read, so the writes cannot be dropped.
        benchmark::ClobberMemory();
    }
    AllocationCounting::countOnThisThread(false);
    state.counters["allocations"] = static_cast<double>(AllocationCounting::total());
    // Shows whether the passes ran into buffer errors, in which case the time would not be that of
    // a normal fetch.
    state.counters["errors"] = slot.mBufferErrorCount;
    // Eight bytes per frame are two channels of 4-byte floats, 4096 bytes per pass.
    state.SetBytesProcessed(state.iterations() * kFrames * 8);
}
BENCHMARK(BM_OutputProcDeviceInput);

void BM_CaptureBlockAndOutputProcAppInput(benchmark::State& state)
{
    Fixture fixture;
    NVTSAudioEngineGraphInput& slot = fixture.graph->mInputs[1];
    StereoList block, data;
    AudioTimeStamp time{};
    AllocationCounting::resetTotal();
    AllocationCounting::countOnThisThread(true);
    for (auto _ : state) {
        // One block goes in before one block comes out, so the slot's fill level stays level
        // however many passes run.
        NVTSAudioEngineGraph::ARKAudioDataReceivedCallback(block.get(), kFrames, 48000, 0, &slot);
        AudioUnitRenderActionFlags flags = 0;
        NVTSAudioEngineGraph::outputProc_AppInput(&slot, &flags, &time, 0, kFrames, data.get());
        benchmark::ClobberMemory();
    }
    AllocationCounting::countOnThisThread(false);
    state.counters["allocations"] = static_cast<double>(AllocationCounting::total());
    state.SetBytesProcessed(state.iterations() * kFrames * 8);
}
BENCHMARK(BM_CaptureBlockAndOutputProcAppInput);

void BM_MemcpyOfACycle(benchmark::State& state)
{
    // Both channels lie in one vector of 1024 floats, so the cycle's 4096 bytes move in a single
    // call.
    std::vector<float> from(kFrames * 2, 0.5f), to(kFrames * 2);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), kFrames * 8);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kFrames * 8);
}
BENCHMARK(BM_MemcpyOfACycle);

}  // namespace
