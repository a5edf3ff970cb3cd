// One 50 ms level poll of nine channel strips as the strips make it: each strip's set of device
// identifiers handed to the configuration manager's combined-level query, which reads the
// running monitor mix of the real engine (nine microphones on simulated devices, the driven
// clock). Beside it the floor: reading as many atomic floats as the poll reads levels. The read
// path takes no lock a render thread takes: the mixer table is read without its lock (only the
// GUI thread changes it), the graph's running flag and the mixer unit's meters are atomics.
// "mixing" 1 and a positive "level sum" show that real readings were taken.

#include "config-manager/NVTSEngineConfigurationManager.h"
#include "config-manager/NVTSSystemDeviceManager.h"
#include "core-audio/Simulation.h"
#include "core-foundation/CFRunLoop.h"
#include "device-support/NVTSSharedNames.h"
#include "dispatch/Simulation.h"
#include "mixer-config/model/NVTSEngineConfiguration.h"
#include "mixer-config/model/NVTSInputConfigurationGroup.h"
#include "mixer-config/model/NVTSSystemDevice.h"
#include "mixing-engine/NVTSAudioEngine.h"
#include "mixing-engine/NVTSAudioEngineDelegate.h"

#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <cmath>
#include <map>

namespace {

namespace audio = CoreAudioSimulation;
constexpr int kStrips = 9;

class Delegate : public NVTSAudioEngineDelegate {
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
    std::map<std::string, std::shared_ptr<NVTSSystemDevice>> inputs, outputs;
};

struct Strips {
    Strips()
    {
        audio::reset();
        audio::useDrivenClock();
        engine->SetDelegate(delegate);
        NVTSSystemInputDeviceList inputs;
        NVTSSystemOutputDeviceList outputs;
        auto configuration = std::make_shared<NVTSEngineConfiguration>();
        for (int i = 0; i < kStrips; ++i) {
            const std::string id = "mic" + std::to_string(i);
            auto spec = audio::usbMicrophone(id, id);
            spec.sampleRate = 48000;
            const AudioObjectID device = audio::addDevice(spec);
            audio::feedInput(device, [i](float* frames, UInt32 count, UInt32 channels, Float64 time) {
                for (UInt32 f = 0; f < count; ++f)
                    for (UInt32 c = 0; c < channels; ++c)
                        frames[size_t(f) * channels + c] = float(0.1 * (i + 1) * std::sin(0.05 * (time + f)));
            });
            auto system = std::make_shared<NVTSSystemInputDevice>(id, id, NVTSEngineItemTypeSystemDevice, false,
                                                                  NVTSAudioOutputTerminalTypeMicrophone,
                                                                  std::to_string(device));
            delegate->inputs[id] = system;
            inputs.push_back(system);
            auto group = std::make_shared<NVTSInputConfigurationGroup>("strip" + std::to_string(i), id);
            group->AddInput(std::make_shared<NVTSInputConfiguration>(id, id, NVTSEngineItemTypeSystemDevice));
            configuration->insertInput(group, size_t(i));
            groups.push_back(group);
        }
        const std::pair<std::string, std::string> mixes[] = {{"headphones", NVTSSharedNames::kMixIDMonitor},
                                                             {"stream-out", NVTSSharedNames::kMixIDStream}};
        for (const auto& [id, mixerID] : mixes) {
            auto spec = audio::headphones(id, id);
            spec.sampleRate = 48000;
            const AudioObjectID device = audio::addDevice(spec);
            auto system = std::make_shared<NVTSSystemOutputDevice>(id, id, NVTSEngineItemTypeSystemDevice, false,
                                                                   NVTSAudioOutputTerminalTypeHeadphones,
                                                                   std::to_string(device));
            delegate->outputs[id] = system;
            outputs.push_back(system);
            configuration->insertOutput(id, id, NVTSEngineItemTypeSystemDevice, mixerID,
                                        NVTSAudioOutputTerminalTypeHeadphones, configuration->getOutputCount());
        }
        manager->GetSystemDeviceManager()->SetAvailableDevices(inputs, outputs);
        manager->SetActiveConfiguration(configuration);
        for (int i = 0; i < 20; ++i) {
            audio::advanceClock(10'000'000ull);
            CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, false);
            DispatchSimulation::drainMainQueue();
        }
    }
    ~Strips()
    {
        engine->StopMixing();
        manager.reset();
        engine.reset();
        audio::reset();
        audio::useRealTime();
    }
    // What the nine strips' timers do in one 50 ms tick.
    double poll()
    {
        double sum = 0;
        for (const auto& group : groups) {
            double left = 0;
            double right = 0;
            manager->GetCombinedSoundLevelsOfInputs(group->GetDeviceIdentifiers(), left, right);
            sum += left + right;
        }
        return sum;
    }

    std::shared_ptr<Delegate> delegate = std::make_shared<Delegate>();
    std::shared_ptr<NVTSAudioEngine> engine = std::make_shared<NVTSAudioEngine>();
    std::shared_ptr<NVTSEngineConfigurationManager> manager = std::make_shared<NVTSEngineConfigurationManager>(engine);
    std::vector<std::shared_ptr<NVTSInputConfigurationGroup>> groups;
};

void BM_LevelPollOfNineStrips(benchmark::State& state)
{
    Strips strips;
    double levels = 0;
    for (auto _ : state) {
        levels = strips.poll();
        benchmark::DoNotOptimize(levels);
    }
    state.counters["mixing"] = strips.engine->GetIsMixing() ? 1 : 0;
    state.counters["level sum"] = levels;
    // CPU time the poll takes per second of wall time at 20 polls a second.
    state.counters["cpu per second"] =
        benchmark::Counter(double(state.iterations()) / 20.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LevelPollOfNineStrips)->Unit(benchmark::kMicrosecond);

void BM_ReadEighteenAtomicFloats(benchmark::State& state)
{
    static std::array<std::atomic<float>, 2 * kStrips> meters;
    for (size_t i = 0; i < meters.size(); ++i)
        meters[i].store(float(i) * 0.01f, std::memory_order_relaxed);
    for (auto _ : state) {
        double sum = 0;
        for (const auto& meter : meters)
            sum += meter.load(std::memory_order_relaxed);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_ReadEighteenAtomicFloats)->Unit(benchmark::kMicrosecond);

}  // namespace
