// One 512-frame cycle of three mixes at 48 kHz, each with the same nine inputs (three
// microphones, six applications), rendered as the output threads pull them: each application's
// capture block stored, then each mix's mixer pulled (its slots' render callbacks, converters
// and varispeeds, the mix). Beside it a plain loop summing the nine buffers with gains into three
// outputs. The same again with effects on the first microphone: the sample recorder (Loopkeep,
// found in the build's plug-in folder) and the speech node "Vocara" behind it. "period share" is
// the cycle's cost as a share of the 10.67 ms period; "allocations" must stay 0.

#include "audio-toolbox/AudioToolbox.h"
#include "audio-toolbox/CARingBuffer.h"
#include "core-audio/AudioHardware.h"
#include "core-audio/Simulation.h"
#include "mixer-config/model/NVTSFilterConfiguration.h"
#include "mixer-config/model/NVTSSystemDevice.h"
#include "mixing-engine/NVTSAudioEngineDelegate.h"
#include "mixing-engine/NVTSAudioEngineGraph.h"
#include "mixing-engine/NVTSAudioEngineGraphNode.h"
#include "mixing-engine/NVTSAudioGraphMixerInput.h"
#include "portable-core/tests/AllocationCounter.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <vector>

namespace {

// Builds three graphs over the same nine inputs on simulated devices and drives whole render
// cycles through them from the benchmark thread. Mixes owns the devices, the delegate and the
// graphs; its cycle method stores fresh input blocks into each graph and then pulls that graph's
// mixer unit, which draws the slots behind it. renderMixes wraps this in a check of the effect
// chain, a warm-up and the allocation count, and serves both the plain and the effects benchmark.
// The last benchmark does the bare arithmetic of the mix without any engine code.
constexpr UInt32 kFrames = 512;
constexpr double kPeriodSeconds = kFrames / 48000.0;

// One map serves input and output lookups, which works because the identifiers mic0 to mic2 and
// out0 to out2 do not overlap; an unknown one yields null. An entry must be in the map before a
// graph that uses it is built.
class Delegate : public NVTSAudioEngineDelegate {
public:
    std::shared_ptr<NVTSEngineConfiguration> audioEngineWillApplyConfigurationToMixer(
        const std::shared_ptr<NVTSEngineConfiguration>& configuration, const std::string&) override
    {
        return configuration;
    }
    std::shared_ptr<NVTSSystemDevice> GetSystemAudioInputWithIdentifier(const std::string& id) override
    {
        auto it = devices.find(id);
        return it == devices.end() ? nullptr : it->second;
    }
    std::shared_ptr<NVTSSystemDevice> GetSystemAudioOutputWithIdentifier(const std::string& id) override
    {
        auto it = devices.find(id);
        return it == devices.end() ? nullptr : it->second;
    }
    std::map<std::string, std::shared_ptr<NVTSSystemDevice>> devices;
};

// Owns the samples its buffer list points to, so the object must not be copied or moved while the
// list is in use. Every sample starts at 0.25.
struct StereoList {
    StereoList() : left(kFrames, 0.25f), right(kFrames, 0.25f)
    {
        list.mNumberBuffers = 2;
        list.mBuffers[0] = {1, kFrames * 4, left.data()};
        list.mBuffers[1] = {1, kFrames * 4, right.data()};
    }
    // The cast works because the inner struct repeats the field order of AudioBufferList and only
    // lengthens its buffer array to two.
    AudioBufferList* get() { return reinterpret_cast<AudioBufferList*>(&list); }
    std::vector<float> left, right;
    struct {
        UInt32 mNumberBuffers;
        AudioBuffer mBuffers[2];
    } list;
};

// Gives each device a proc to run with; it reads no input and leaves the output buffers as they
// are.
OSStatus idleIO(AudioObjectID, const AudioTimeStamp*, const AudioBufferList*, const AudioTimeStamp*, AudioBufferList*,
                const AudioTimeStamp*, void*)
{
    return noErr;
}

// Three built graphs, not started: the benchmark plays their render threads. The devices run
// on a clock that stands still, so that the microphone slots find their device times (a
// device that does not run has none, and its slot would render silence without fetching).
struct Mixes {
    explicit Mixes(bool withEffects)
    {
        CoreAudioSimulation::reset();
        // The clock is chosen before any device is added or started, so all six devices run on it.
        CoreAudioSimulation::useDrivenClock();
        std::vector<std::shared_ptr<NVTSAudioGraphMixerInput>> inputs;
        for (int i = 0; i < 3; ++i) {
            const std::string id = "mic" + std::to_string(i);
            auto spec = CoreAudioSimulation::usbMicrophone(id, id);
            const AudioObjectID mic = CoreAudioSimulation::addDevice(spec);
            // The device ID is stored as decimal text and parsed back below, where the IO procs
            // are created.
            delegate->devices[id] = std::make_shared<NVTSSystemInputDevice>(
                id, id, NVTSEngineItemTypeSystemDevice, false, NVTSAudioOutputTerminalTypeMicrophone, std::to_string(mic));
            auto input = std::make_shared<NVTSAudioGraphMixerInput>(NVTSEngineItemTypeSystemDevice, id);
            input->SetIdentifier(id);
            // Only mic0 gets the effect, which puts the whole chain in slot 0 of each graph, the
            // slot that effectsBuilt inspects.
            if (withEffects && i == 0) {
                auto recorder = std::make_shared<NVTSFilterConfiguration>(
                    "lk", "/audiounit/aufx/Dado/Manu/Norvane: Norvane Sample Recorder", "Norvane Sample Recorder",
                    "Norvane Sample Recorder", "", "", "");
                // These must match the names given to the graphs below, "mix" plus the index, for
                // the recorder to be active in all three.
                recorder->mActiveMixerIDs = {"mix0", "mix1", "mix2"};
                input->SetFilterConfigurations({recorder});
            }
            inputs.push_back(input);
        }
        // The applications are added after the three microphones, so slots 0 to 2 are microphones
        // and 3 to 8 applications; the loops over slots further down depend on this order.
        for (int i = 0; i < 6; ++i) {
            auto input = std::make_shared<NVTSAudioGraphMixerInput>(NVTSEngineItemTypeApplicationAudio, "app");
            input->SetIdentifier("com.example.app" + std::to_string(i));
            inputs.push_back(input);
        }
        for (int m = 0; m < 3; ++m) {
            const std::string id = "out" + std::to_string(m);
            const AudioObjectID out = CoreAudioSimulation::addDevice(CoreAudioSimulation::headphones(id, id));
            delegate->devices[id] = std::make_shared<NVTSSystemOutputDevice>(
                id, id, NVTSEngineItemTypeSystemDevice, false, NVTSAudioOutputTerminalTypeHeadphones, std::to_string(out));
            // The three graphs share the same input objects, but each has its own slots, with
            // rings and filter nodes of their own.
            graphs.push_back(std::make_unique<NVTSAudioEngineGraph>(inputs, id, "mix" + std::to_string(m), nullptr, delegate));
            graphs.back()->SetOutputVolume(1.0f);
            // A gain of 0.5 on every input matches the factor used by the plain summing loop.
            for (const auto& input : inputs) graphs.back()->SetGainForInputWithIdentifier(input->GetIdentifier(), 0.5);
            // The graphs are never started, so they are initialised explicitly; an audio unit that
            // is not initialised refuses to render.
            AUGraphInitialize(graphs.back()->mGraph);
        }
        // Covers microphones and outputs alike, since both are in the delegate's map.
        for (const auto& [id, device] : delegate->devices) {
            const auto deviceID = AudioObjectID(std::stoul(device->mDevicePath));
            AudioDeviceIOProcID proc = nullptr;
            AudioDeviceCreateIOProcID(deviceID, &idleIO, nullptr, &proc);
            AudioDeviceStart(deviceID, proc);
        }
        for (auto& graph : graphs)
            for (int s = 0; s < 3; ++s) {
                // With all three values at zero, the sample time passed to cycle serves both as
                // the position stored in the ring and as the time requested by the mixer.
                NVTSAudioEngineGraphInput& slot = graph->mInputs[s];
                slot.mFirstInputTime = 0;
                slot.mFirstOutputTime = 0;
                slot.mInToOutSampleOffset = 0;
            }
    }
    // Whether every graph's first slot carries the two effects, enabled.
    bool effectsBuilt() const
    {
        for (const auto& graph : graphs) {
            // The comparison covers number, names and order: a missing node, an additional one or
            // the two swapped all count as not built.
            std::vector<std::string> names;
            for (const auto& node : graph->mInputs[0].mFilterNodes) names.push_back(node->mName);
            if (names != std::vector<std::string>{"Norvane Sample Recorder", "Vocara"}) return false;
        }
        return true;
    }
    ~Mixes()
    {
        // The graphs are destroyed before the reset removes the simulated devices they were built
        // on.
        graphs.clear();
        CoreAudioSimulation::reset();
    }
    // One cycle: the microphones' and applications' blocks stored, the three mixes pulled.
    void cycle(SInt64 sampleTime)
    {
        // Every graph gets its own copy of all nine blocks, so one cycle makes 27 stores as well
        // as three pulls.
        for (auto& graph : graphs) {
            for (int s = 0; s < 3; ++s)
                graph->mInputs[s].mRingBuffer->Store(block.get(), kFrames, sampleTime);
            // The application blocks carry no sample time; they are handed over through the
            // capture callback with their frame count and rate.
            for (int s = 3; s < 9; ++s)
                NVTSAudioEngineGraph::ARKAudioDataReceivedCallback(block.get(), kFrames, 48000, 0, &graph->mInputs[s]);
            AudioTimeStamp time{};
            time.mSampleTime = Float64(sampleTime);
            // Marks mSampleTime as valid, so that the units may use it.
            time.mFlags = kAudioTimeStampSampleTimeValid;
            AudioUnitRenderActionFlags flags = 0;
            // Rendering the mixer unit is enough, as it pulls its inputs itself. All three mixes
            // write to the same output list, each over the one before.
            AudioUnitRender(graph->mMainMixer.mMixerUnit, &flags, &time, 0, kFrames, out.get());
        }
    }
    // Declared before the graphs, so the delegate is still there when they are destroyed.
    std::shared_ptr<Delegate> delegate = std::make_shared<Delegate>();
    std::vector<std::unique_ptr<NVTSAudioEngineGraph>> graphs;
    StereoList block, out;
};

void renderMixes(benchmark::State& state, bool withEffects)
{
    Mixes mixes(withEffects);
    // Without this check a chain that lacks the plug-in would report a cost that is too low
    // instead of an error.
    if (withEffects && !mixes.effectsBuilt()) {
        state.SkipWithError("the sample recorder and the speech node are not in the chain");
        return;
    }
    SInt64 sampleTime = 0;
    // Eight untimed cycles bring the sample time to 4096 and let work done only on the first
    // renders happen before allocations are counted.
    for (int i = 0; i < 8; ++i, sampleTime += kFrames) mixes.cycle(sampleTime);
    AllocationCounting::resetTotal();
    AllocationCounting::countOnThisThread(true);
    for (auto _ : state) {
        mixes.cycle(sampleTime);
        // Time runs on without a gap from the warm-up: the first measured cycle is at 4096, the
        // next at 4608.
        sampleTime += kFrames;
        benchmark::ClobberMemory();
    }
    AllocationCounting::countOnThisThread(false);
    state.counters["allocations"] = static_cast<double>(AllocationCounting::total());
    // An inverted rate is elapsed time over audio time: 1000 cycles stand for 10.67 s, so 0.533 s
    // of work reports a share of about 0.05.
    state.counters["period share"] =
        benchmark::Counter(double(state.iterations()) * kPeriodSeconds, benchmark::Counter::kIsRate |
                                                                            benchmark::Counter::kInvert);
}
void BM_ThreeMixesOfNineInputs(benchmark::State& state)
{
    renderMixes(state, false);
}
BENCHMARK(BM_ThreeMixesOfNineInputs)->Unit(benchmark::kMicrosecond);

void BM_ThreeMixesOfNineInputsWithLoopkeepAndVocara(benchmark::State& state)
{
    renderMixes(state, true);
}
BENCHMARK(BM_ThreeMixesOfNineInputsWithLoopkeepAndVocara)->Unit(benchmark::kMicrosecond);

void BM_PlainSumOfNineBuffersIntoThree(benchmark::State& state)
{
    // Each vector holds both channels, 1024 floats. One pass makes 3 × 9 × 1024 = 27,648
    // multiply-adds.
    std::vector<std::vector<float>> inputs(9, std::vector<float>(kFrames * 2, 0.25f));
    std::vector<std::vector<float>> outputs(3, std::vector<float>(kFrames * 2));
    const float gains[9] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
    for (auto _ : state) {
        for (auto& output : outputs) {
            // Clearing first keeps the sums from growing from pass to pass; every output sample
            // ends at 9 × 0.5 × 0.25 = 1.125.
            std::fill(output.begin(), output.end(), 0.0f);
            for (int i = 0; i < 9; ++i)
                for (size_t f = 0; f < output.size(); ++f) output[f] += gains[i] * inputs[i][f];
        }
        benchmark::ClobberMemory();
    }
    state.counters["period share"] =
        benchmark::Counter(double(state.iterations()) * kPeriodSeconds, benchmark::Counter::kIsRate |
                                                                            benchmark::Counter::kInvert);
}
BENCHMARK(BM_PlainSumOfNineBuffersIntoThree)->Unit(benchmark::kMicrosecond);

}  // namespace
