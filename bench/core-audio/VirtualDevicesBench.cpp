// The virtual driver's devices as PipeWire nodes: the latency from the program's write into the
// stream mix's Out device to a program recording "Tessaro Stream" (an impulse, in frames at the
// graph's 48 kHz), and the CPU time the node's side costs per graph cycle on PipeWire's data
// thread (the node's cycle with its format conversion, 96 kHz to the graph's rate).
//
// The recording program is the session's virtual source "tessaro_test_source": the node is
// linked into it, and an input proc of this layer hears what it passes on (one graph hop more
// than a program linked directly would have).
//
// Run inside the private session of scripts/pipewire-session.sh (see CMakeLists.txt).
#include "core-audio/AudioHardware.h"
#include "core-audio/Simulation.h"

#include "BenchTools.h"
#include "core-audio/tests/PipeWireTestTools.h"
#include "portable-core/tests/SourceTree.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace sim = CoreAudioSimulation;

// The data thread's CPU time from one node cycle to the next.
std::atomic<uint64_t> gFirstCpu{0}, gLastCpu{0}, gNodeCycles{0};
void nodeCycle() {
    const uint64_t now = benchThreadCpuNs();
    if (gNodeCycles.fetch_add(1) == 0) gFirstCpu = now;
    gLastCpu = now;
}

struct Impulse {
    std::atomic<uint64_t> sentHost{0}, heardHost{0};
    std::atomic<int> countdown{400};  // host cycles before the impulse: the links settle first
    static OSStatus out(AudioObjectID, const AudioTimeStamp* now, const AudioBufferList*, const AudioTimeStamp*,
                        AudioBufferList* o, const AudioTimeStamp*, void* data) {
        auto* self = static_cast<Impulse*>(data);
        if (self->countdown.fetch_sub(1) == 0) {
            static_cast<float*>(o->mBuffers[0].mData)[0] = 1.0f;
            static_cast<float*>(o->mBuffers[0].mData)[1] = 1.0f;
            self->sentHost = now->mHostTime;  // the cycle that writes it
        }
        return 0;
    }
    static OSStatus in(AudioObjectID, const AudioTimeStamp*, const AudioBufferList* i, const AudioTimeStamp* inTime,
                       AudioBufferList*, const AudioTimeStamp*, void* data) {
        auto* self = static_cast<Impulse*>(data);
        if (self->sentHost == 0 || self->heardHost != 0) return 0;
        const AudioBuffer& b = i->mBuffers[0];
        const UInt32 frames = b.mDataByteSize / (4 * b.mNumberChannels);
        for (UInt32 f = 0; f < frames; ++f)
            if (static_cast<float*>(b.mData)[f * b.mNumberChannels] > 0.25f) {
                self->heardHost = inTime->mHostTime + uint64_t(f * 1e9 / 48000.0);
                break;
            }
        return 0;
    }
};

void VirtualDeviceLatencyAndNodeCost(benchmark::State& state) {
    const auto folder = std::filesystem::temp_directory_path() / ("tessaro-bench-driver-" + std::to_string(getpid()));
    if (!benchPublishVirtualDevices(state, folder, nodeCycle)) return;
    const AudioObjectID out = benchDeviceForUID("NorvaneTessaroStreamOut");
    const AudioObjectID source = benchDeviceForUID("tessaro_test_source");
    if (!out || !source) {
        state.SkipWithError("no test devices: run inside scripts/pipewire-session.sh");
        return;
    }
    // The node's ports appear once the session manager has set it up: on a loaded machine that
    // takes a while, so the links are tried again until they hold.
    for (const char* channel : {"FL", "FR"}) {
        const std::string from = std::string("NorvaneTessaroStreamIn:capture_") + channel;
        const std::string to = std::string("tessaro_test_source:input_") + channel;
        for (int attempt = 0; attempt < 100 && benchRunTool({"pw-link", from, to}) != 0; ++attempt)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    double frames = -1, nsPerCycle = 0;
    for (auto _ : state) {
        Impulse impulse;
        AudioDeviceIOProcID outID = nullptr, inID = nullptr;
        AudioDeviceCreateIOProcID(out, &Impulse::out, &impulse, &outID);
        AudioDeviceCreateIOProcID(source, &Impulse::in, &impulse, &inID);
        AudioDeviceStart(source, inID);
        AudioDeviceStart(out, outID);
        gNodeCycles = 0;
        for (int i = 0; i < 1000 && impulse.heardHost == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        AudioDeviceStop(out, outID);
        AudioDeviceStop(source, inID);
        AudioDeviceDestroyIOProcID(out, outID);
        AudioDeviceDestroyIOProcID(source, inID);
        if (impulse.heardHost == 0) {
            state.SkipWithError("the impulse did not arrive");
            break;
        }
        frames = double(impulse.heardHost - impulse.sentHost) * 48000.0 / 1e9;
        if (gNodeCycles > 1) nsPerCycle = double(gLastCpu - gFirstCpu) / double(gNodeCycles - 1);
        state.SetIterationTime(frames / 48000.0);
    }
    state.counters["latency_frames_48k"] = frames;
    state.counters["node_cycle_cpu_ns"] = nsPerCycle;
    state.counters["node_cycles"] = double(gNodeCycles.load());
    sim::reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}
BENCHMARK(VirtualDeviceLatencyAndNodeCost)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// A steady sine played into the stream mix's Out device for 20 s, recorded from "Tessaro Stream":
// the discontinuities in the recording (a gap, a repeat or a jump of the sine shows as a second
// difference far above the sine's own), on whatever load the machine has meanwhile.
OSStatus steadySine(AudioObjectID, const AudioTimeStamp*, const AudioBufferList*, const AudioTimeStamp*,
                    AudioBufferList* out, const AudioTimeStamp* outTime, void*) {
    auto& b = out->mBuffers[0];
    auto* f = static_cast<float*>(b.mData);
    for (UInt32 i = 0; i < b.mDataByteSize / 8; ++i)
        f[2 * i] = f[2 * i + 1] = float(0.5 * std::sin(2 * M_PI * 1000.0 * (outTime->mSampleTime + i) / 96000.0));
    return 0;
}

void VirtualDeviceSineDiscontinuities(benchmark::State& state) {
    const auto folder = std::filesystem::temp_directory_path() / ("tessaro-bench-sine-" + std::to_string(getpid()));
    if (!benchPublishVirtualDevices(state, folder)) return;
    const AudioObjectID out = benchDeviceForUID("NorvaneTessaroStreamOut");
    AudioDeviceIOProcID proc = nullptr;
    AudioDeviceCreateIOProcID(out, &steadySine, nullptr, &proc);
    AudioDeviceStart(out, proc);
    const double seconds = 20;
    double jumps = -1;
    for (auto _ : state) {
        const auto recording = folder / "sine.wav";
        auto recorder = PipeWireTestTools::recordFrom(recording, "NorvaneTessaroStreamIn", "capture_",
                                                      "tessaro_bench_recorder");
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds + 1.5));
        if (recorder) recorder->stop();
        const auto samples = PipeWireTestTools::readChannel(recording, 1.0, seconds);
        if (!samples) {
            state.SkipWithError("no recording");
            break;
        }
        // The sine's own second difference is at most 0.5 * (2 pi 1000 / 48000)^2, about 0.009.
        jumps = 0;
        for (size_t i = 1; i + 1 < samples->size(); ++i)
            if (std::fabs((*samples)[i + 1] - 2 * (*samples)[i] + (*samples)[i - 1]) > 0.05) {
                ++jumps;
                i += 480;  // one discontinuity, however many samples it disturbs
            }
        state.SetIterationTime(seconds);
    }
    AudioDeviceStop(out, proc);
    AudioDeviceDestroyIOProcID(out, proc);
    state.counters["discontinuities"] = jumps;
    state.counters["ring_glitches"] = double(CoreAudioSimulation::virtualDeviceGlitches());
    state.counters["seconds"] = seconds;
    CoreAudioSimulation::reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}
BENCHMARK(VirtualDeviceSineDiscontinuities)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
