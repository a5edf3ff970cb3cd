// The audio layer's IO cost per cycle on a PipeWire device beside a simulated device (the CPU
// time its IO thread spends per cycle of 1024 frames, an empty IO proc in both), and the round
// trip of an impulse from the virtual sink, through a link from its monitor to the virtual
// source, back into an input proc, in frames.
//
// Run inside the private session of scripts/pipewire-session.sh (see CMakeLists.txt).
#include "core-audio/AudioHardware.h"
#include "core-audio/Simulation.h"

#include "BenchTools.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace sim = CoreAudioSimulation;

double gSimulatedNsPerCycle = 0;

// The IO thread's CPU time between its first and its last cycle.
struct CpuPerCycle {
    std::atomic<uint64_t> first{0}, last{0}, cycles{0};
    static OSStatus proc(AudioObjectID, const AudioTimeStamp*, const AudioBufferList*, const AudioTimeStamp*,
                         AudioBufferList*, const AudioTimeStamp*, void* data) {
        auto* self = static_cast<CpuPerCycle*>(data);
        const uint64_t now = benchThreadCpuNs();
        if (self->cycles.fetch_add(1) == 0) self->first = now;
        self->last = now;
        return 0;
    }
    double nsPerCycle() const { return cycles > 1 ? double(last - first) / double(cycles - 1) : 0; }
};

double measureCycles(AudioObjectID device, std::chrono::milliseconds length, uint64_t* cycles) {
    CpuPerCycle cpu;
    AudioDeviceIOProcID id = nullptr;
    AudioDeviceCreateIOProcID(device, &CpuPerCycle::proc, &cpu, &id);
    AudioDeviceStart(device, id);
    std::this_thread::sleep_for(length);
    AudioDeviceStop(device, id);
    AudioDeviceDestroyIOProcID(device, id);
    *cycles = cpu.cycles;
    return cpu.nsPerCycle();
}

void SimulatedDeviceCycle(benchmark::State& state) {
    sim::reset();
    auto spec = sim::builtInSpeakers();
    spec.bufferFrames = 1024;
    const AudioObjectID device = sim::addDevice(spec);
    uint64_t cycles = 0;
    for (auto _ : state) {
        gSimulatedNsPerCycle = measureCycles(device, std::chrono::seconds(2), &cycles);
        state.SetIterationTime(gSimulatedNsPerCycle / 1e9);
    }
    state.counters["cycles"] = double(cycles);
    state.counters["cpu_ns_per_cycle"] = gSimulatedNsPerCycle;
    sim::reset();
}
BENCHMARK(SimulatedDeviceCycle)->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);

void PipeWireDeviceCycle(benchmark::State& state) {
    sim::reset();
    std::string error;
    if (!sim::usePipeWire(&error) || !sim::syncPipeWire()) {
        state.SkipWithError(("no PipeWire daemon: " + error).c_str());
        return;
    }
    const AudioObjectID device = benchDeviceForUID("tessaro_test_sink");
    if (device == kAudioObjectUnknown) {
        state.SkipWithError("no tessaro_test_sink: run inside scripts/pipewire-session.sh");
        return;
    }
    uint64_t cycles = 0;
    double ns = 0;
    for (auto _ : state) {
        ns = measureCycles(device, std::chrono::seconds(2), &cycles);
        state.SetIterationTime(ns / 1e9);
    }
    state.counters["cycles"] = double(cycles);
    state.counters["cpu_ns_per_cycle"] = ns;
    if (gSimulatedNsPerCycle > 0) state.counters["ratio_to_simulated"] = ns / gSimulatedNsPerCycle;
    sim::reset();
}
BENCHMARK(PipeWireDeviceCycle)->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);

// An impulse out, heard back in. Both procs run once per graph cycle: the frames between them
// are the input cycles from the one that was current when the impulse went out to the one that
// holds it, times the cycle size, plus its place in that cycle.
struct RoundTrip {
    std::atomic<uint64_t> sentHost{0}, heardHost{0};
    std::atomic<int64_t> inCycles{0}, sentAtInCycle{-1}, heardFrames{-1};
    std::atomic<int> countdown{50};  // cycles before the impulse: the links settle first
    static OSStatus out(AudioObjectID, const AudioTimeStamp*, const AudioBufferList*, const AudioTimeStamp*,
                        AudioBufferList* o, const AudioTimeStamp* outTime, void* data) {
        auto* self = static_cast<RoundTrip*>(data);
        if (self->countdown.fetch_sub(1) == 0) {
            static_cast<float*>(o->mBuffers[0].mData)[0] = 1.0f;
            static_cast<float*>(o->mBuffers[0].mData)[1] = 1.0f;
            self->sentHost = outTime->mHostTime;  // the cycle's first frame
            self->sentAtInCycle = self->inCycles.load();
        }
        return 0;
    }
    static OSStatus in(AudioObjectID, const AudioTimeStamp*, const AudioBufferList* i, const AudioTimeStamp* inTime,
                       AudioBufferList*, const AudioTimeStamp*, void* data) {
        auto* self = static_cast<RoundTrip*>(data);
        const int64_t cycle = self->inCycles.fetch_add(1);
        if (self->sentHost == 0 || self->heardHost != 0) return 0;
        const AudioBuffer& b = i->mBuffers[0];
        const UInt32 frames = b.mDataByteSize / (4 * b.mNumberChannels);
        for (UInt32 f = 0; f < frames; ++f)
            if (static_cast<float*>(b.mData)[f * b.mNumberChannels] > 0.5f) {
                self->heardHost = inTime->mHostTime + uint64_t(f * 1e9 / 48000.0);
                self->heardFrames = (cycle - self->sentAtInCycle.load()) * int64_t(frames) + f;
                break;
            }
        return 0;
    }
};

void PipeWireRoundTripFrames(benchmark::State& state) {
    sim::reset();
    std::string error;
    if (!sim::usePipeWire(&error) || !sim::syncPipeWire()) {
        state.SkipWithError(("no PipeWire daemon: " + error).c_str());
        return;
    }
    const AudioObjectID sink = benchDeviceForUID("tessaro_test_sink"), source = benchDeviceForUID("tessaro_test_source");
    if (!sink || !source) {
        state.SkipWithError("no test devices: run inside scripts/pipewire-session.sh");
        return;
    }
    benchRunTool({"pw-link", "tessaro_test_sink:monitor_FL", "tessaro_test_source:input_FL"});
    benchRunTool({"pw-link", "tessaro_test_sink:monitor_FR", "tessaro_test_source:input_FR"});
    double frames = -1;
    for (auto _ : state) {
        RoundTrip trip;
        AudioDeviceIOProcID outID = nullptr, inID = nullptr;
        AudioDeviceCreateIOProcID(sink, &RoundTrip::out, &trip, &outID);
        AudioDeviceCreateIOProcID(source, &RoundTrip::in, &trip, &inID);
        AudioDeviceStart(source, inID);
        AudioDeviceStart(sink, outID);
        for (int i = 0; i < 800 && trip.heardHost == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        AudioDeviceStop(sink, outID);
        AudioDeviceStop(source, inID);
        AudioDeviceDestroyIOProcID(sink, outID);
        AudioDeviceDestroyIOProcID(source, inID);
        if (trip.heardHost == 0) {
            state.SkipWithError("the impulse did not come back");
            break;
        }
        frames = double(trip.heardFrames.load());
        state.SetIterationTime(frames / 48000.0);
    }
    benchRunTool({"pw-link", "-d", "tessaro_test_sink:monitor_FL", "tessaro_test_source:input_FL"});
    benchRunTool({"pw-link", "-d", "tessaro_test_sink:monitor_FR", "tessaro_test_source:input_FR"});
    state.counters["round_trip_frames"] = frames;
    sim::reset();
}
BENCHMARK(PipeWireRoundTripFrames)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
