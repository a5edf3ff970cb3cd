// Microphone settings over the simulated bus: one polling cycle of the settings reader with
// four microphones, one of them timing out, against the polling period; and the GUI thread's
// stall while every microphone channel is written (live, and kept for the Cirro Interface).
// The simulated bus answers at once, so each time-out also counts the 500 ms the request waits
// on the hardware ("bus_wait_ms"); "cycle_bound_ms" is the measured time plus that wait.
#include "config-manager/NVTSEngineConfigurationManager.h"
#include "devices/NVTSDeviceObserverUSB.h"
#include "devices/NVTSUSBSettingsReader.h"
#include "devices/NVTSUSBSettingsWriter.h"

#include "core-foundation/CFRunLoop.h"
#include "dispatch/Simulation.h"
#include "iokit/MicrophoneAudioSimulation.h"
#include "iokit/Simulation.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {

using IOKitSimulation::SimulatedMicrophone;

struct Bus {
    explicit Bus(const std::vector<uint16_t>& productIDs)
    {
        for (uint16_t productID : productIDs) {
            const std::string serial = "BENCH" + std::to_string(devices.size()) + "0000000";
            devices.push_back(std::make_unique<SimulatedMicrophone>(
                productID, serial, 0x14100000 + uint32_t(devices.size()) * 0x10000, 0x130));
            devices.back()->plug();
            ids.push_back(IOKitSimulation::microphoneAudioUID(productID, serial));
        }
        observer = std::make_shared<NVTSDeviceObserverUSB>();
        CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, false);
        DispatchSimulation::drainMainQueue();
    }
    ~Bus()
    {
        observer.reset();
        devices.clear();
        IOKitSimulation::unplugAll();
        DispatchSimulation::drainMainQueue();
    }
    // Milliseconds the timed-out requests would have waited on real hardware.
    double TimedOutWaitMs(const SimulatedMicrophone& device, int reads) const
    {
        uint32_t timeout = 0;
        for (const auto& r : device.requests())
            if (r.wIndex == 0x3300)
                timeout = std::max(timeout, r.completionTimeout);
        return double(reads) * timeout;
    }
    std::vector<std::unique_ptr<SimulatedMicrophone>> devices;
    std::vector<std::string> ids;
    std::shared_ptr<NVTSDeviceObserverUSB> observer;
};

void BM_PollingCycleFourMicrophonesOneTimingOut(benchmark::State& state)
{
    Bus bus({110, 112, 125, 152});
    NVTSUSBSettingsReader reader([](uint32_t) {});
    reader.SetUSBDeviceObserver(bus.observer);
    reader.SetConnectedNorvaneDevicesIDs(bus.ids);
    reader.pollHardwareSettings();  // opens the devices
    SimulatedMicrophone& dead = *bus.devices[2];
    double measuredMs = 0;
    int64_t cycles = 0;
    for (auto _ : state) {
        dead.injectFault(IOKitSimulation::MicrophoneFault::TimeOut);
        const auto start = std::chrono::steady_clock::now();
        reader.pollHardwareSettings();
        measuredMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        ++cycles;
    }
    const double busWaitMs = bus.TimedOutWaitMs(dead, 1);
    state.counters["bus_wait_ms"] = busWaitMs;
    state.counters["cycle_bound_ms"] = measuredMs / double(cycles) + busWaitMs;
    state.counters["period_ms"] = NVTSUSBSettingsReader::kPollingPeriodMicroseconds / 1000.0;
}
BENCHMARK(BM_PollingCycleFourMicrophonesOneTimingOut)->Unit(benchmark::kMicrosecond);

void BM_PersistAllMicrophoneChannels(benchmark::State& state)
{
    Bus bus({125, 125, 110, 112});
    auto manager = std::make_shared<NVTSEngineConfigurationManager>(nullptr);
    auto configuration = std::make_shared<NVTSEngineConfiguration>();
    for (const auto& id : bus.ids) {
        auto group = std::make_shared<NVTSInputConfigurationGroup>(id + " channel", "Channel");
        auto member = std::make_shared<NVTSInputConfiguration>(id, id, NVTSEngineItemTypeSystemDevice);
        member->SetMicrophoneSettings(std::make_shared<NVTSMicrophoneSettings>());
        group->AddInput(member);
        configuration->insertInput(group, configuration->getInputCount());
    }
    manager->SetActiveConfiguration(configuration);
    auto writer = std::make_shared<NVTSUSBSettingsWriter>(bus.observer);
    manager->SetUSBSettingsWriter(writer);
    double gain = 0;
    int64_t transfers = 0;
    for (auto _ : state) {
        // New settings each time, so that the kept write is not skipped as unchanged.
        auto settings = std::make_shared<NVTSMicrophoneSettings>();
        settings->mGain = gain = gain > 0.9 ? 0 : gain + 0.01;
        int before = 0;
        for (const auto& d : bus.devices)
            before += d->settingsWrites();
        manager->PersistCurrentMicrophoneSettingsForAllDevice(settings);
        int after = 0;
        for (const auto& d : bus.devices)
            after += d->settingsWrites();
        transfers += after - before;
    }
    const double perCall = double(transfers) / double(state.iterations());
    state.counters["transfers"] = perCall;
    state.counters["worst_stall_ms"] = perCall * 500.0;  // each transfer may wait out its time-out
}
BENCHMARK(BM_PersistAllMicrophoneChannels)->Unit(benchmark::kMicrosecond);

}  // namespace

