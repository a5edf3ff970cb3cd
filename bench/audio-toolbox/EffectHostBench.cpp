// The same chain of two installed LV2 effects (the packaged amplifier, then a stereo overdrive) in
// the program's process and through effect hosts (one process per effect), in one run, at 512 and
// 128 frames a cycle, stereo, 48 kHz. Counters: per_host_us, the hand-off's added time per cycle
// and host (the hosted run's time less the in-process run's, measured just before it, over the
// hosts); latency_frames, what the chain reports beyond the in-process one; passed_through, cycles
// a host missed; host_rss_kib, each host's resident memory.

#include "audio-toolbox/AudioToolbox.h"
#include "audio-toolbox/EffectHosts.h"
#include "audio-toolbox/Simulation.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr double kRate = 48000;

OSStatus source(void*, AudioUnitRenderActionFlags*, const AudioTimeStamp* time, UInt32, UInt32 frames,
                AudioBufferList* io) {
    for (UInt32 b = 0; b < io->mNumberBuffers; ++b)
        for (UInt32 f = 0; f < frames; ++f)
            static_cast<float*>(io->mBuffers[b].mData)[f] = float(0.25 * std::sin(0.05 * (time->mSampleTime + f)));
    return noErr;
}

AudioComponent named(const std::string& suffix) {
    const AudioComponentDescription fx{kAudioUnitType_Effect, 0, 0, 0, 0};
    for (AudioComponent c = AudioComponentFindNext(nullptr, &fx); c; c = AudioComponentFindNext(c, &fx)) {
        CFStringRef name = nullptr;
        char text[256] = {};
        if (AudioComponentCopyName(c, &name) == noErr) {
            CFStringGetCString(name, text, sizeof text, kCFStringEncodingUTF8);
            CFRelease(name);
        }
        const std::string s = text;
        if (s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0) return c;
    }
    return nullptr;
}

struct Chain {
    explicit Chain(UInt32 frames) : frames(frames), left(frames), right(frames) {
        amp = make(named(": Simple amplifier"));
        drive = make(named(": MDA Overdrive"));
        if (!amp || !drive) return;
        AURenderCallbackStruct callback{&source, nullptr};
        AudioUnitSetProperty(amp, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, &callback,
                             sizeof callback);
        AudioUnitConnection link{amp, 0, 0};
        AudioUnitSetProperty(drive, kAudioUnitProperty_MakeConnection, kAudioUnitScope_Input, 0, &link, sizeof link);
        AudioUnitInitialize(amp);
        AudioUnitInitialize(drive);
        time.mFlags = kAudioTimeStampSampleTimeValid;
    }
    ~Chain() {
        if (drive) AudioComponentInstanceDispose(drive);
        if (amp) AudioComponentInstanceDispose(amp);
    }
    AudioUnit make(AudioComponent component) {
        AudioUnit unit = nullptr;
        if (!component || AudioComponentInstanceNew(component, &unit) != noErr) return nullptr;
        const auto format = CAStreamBasicDescription(kRate, 2, CAStreamBasicDescription::kPCMFormatFloat32, false);
        for (AudioUnitScope scope : {kAudioUnitScope_Input, kAudioUnitScope_Output})
            AudioUnitSetProperty(unit, kAudioUnitProperty_StreamFormat, scope, 0, &format, sizeof format);
        AudioUnitSetProperty(unit, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0, &frames, 4);
        return unit;
    }
    bool ready() const {
        return AudioToolboxSimulation::effectHostReady(amp) && AudioToolboxSimulation::effectHostReady(drive);
    }
    void render() {
        auto* list = reinterpret_cast<AudioBufferList*>(storage);
        list->mNumberBuffers = 2;
        list->mBuffers[0] = {1, frames * 4, left.data()};
        (&list->mBuffers[0])[1] = {1, frames * 4, right.data()};
        AudioUnitRenderActionFlags flags = 0;
        AudioUnitRender(drive, &flags, &time, 0, frames, list);
        time.mSampleTime += frames;
        benchmark::DoNotOptimize(left.data());
    }
    double latencyFrames() const {
        double total = 0;
        for (AudioUnit u : {amp, drive}) {
            Float64 seconds = 0;
            UInt32 size = sizeof seconds;
            AudioUnitGetProperty(u, kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0, &seconds, &size);
            total += seconds * kRate;
        }
        return total;
    }
    UInt32 frames;
    AudioUnit amp = nullptr, drive = nullptr;
    std::vector<float> left, right;
    AudioTimeStamp time{};
    alignas(AudioBufferList) unsigned char storage[offsetof(AudioBufferList, mBuffers) + 2 * sizeof(AudioBuffer)];
};

double residentKib(int pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6);
    return 0;
}

// Seconds a cycle of the chain takes, over many cycles.
double cycleSeconds(Chain& chain, int cycles) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < cycles; ++i) chain.render();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / cycles;
}

void ChainInProcess(benchmark::State& state) {
    setenv("LV2_PATH", "/usr/lib/lv2", 1);
    AudioEffectHosts::setEnabled(false);
    Chain chain(UInt32(state.range(0)));
    if (!chain.amp || !chain.drive) {
        state.SkipWithError("swh-lv2 and mda-lv2 are needed");
        return;
    }
    for (auto _ : state) chain.render();
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(ChainInProcess)->Arg(512)->Arg(128);

void ChainThroughHosts(benchmark::State& state) {
    setenv("LV2_PATH", "/usr/lib/lv2", 1);
    const UInt32 frames = UInt32(state.range(0));
    AudioEffectHosts::setEnabled(false);
    double inProcess = 0, inProcessLatency = 0;
    {
        Chain plain(frames);
        if (!plain.amp || !plain.drive) {
            state.SkipWithError("swh-lv2 and mda-lv2 are needed");
            return;
        }
        cycleSeconds(plain, 2000);
        inProcess = cycleSeconds(plain, 20000);
        inProcessLatency = plain.latencyFrames();
    }
    AudioEffectHosts::setEnabled(true);
    Chain chain(frames);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!chain.ready() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (!chain.ready()) {
        state.SkipWithError("the effect hosts did not start");
        AudioEffectHosts::setEnabled(false);
        return;
    }
    cycleSeconds(chain, 2000);
    const uint64_t missedBefore = AudioToolboxSimulation::effectHostMissedCycles(chain.amp) +
                                  AudioToolboxSimulation::effectHostMissedCycles(chain.drive);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) chain.render();
    const double hosted =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / double(state.iterations());
    state.counters["per_host_us"] = (hosted - inProcess) * 1e6 / 2;
    state.counters["in_process_us"] = inProcess * 1e6;
    state.counters["latency_frames"] = chain.latencyFrames() - inProcessLatency;
    state.counters["passed_through"] = double(AudioToolboxSimulation::effectHostMissedCycles(chain.amp) +
                                              AudioToolboxSimulation::effectHostMissedCycles(chain.drive) - missedBefore);
    state.counters["host_rss_kib"] = (residentKib(AudioToolboxSimulation::effectHostProcess(chain.amp)) +
                                      residentKib(AudioToolboxSimulation::effectHostProcess(chain.drive))) /
                                     2;
    state.SetItemsProcessed(int64_t(state.iterations()) * frames);
    AudioEffectHosts::setEnabled(false);
}
BENCHMARK(ChainThroughHosts)->Arg(512)->Arg(128)->UseRealTime();

}  // namespace
