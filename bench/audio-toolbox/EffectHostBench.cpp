// What effect hosts cost where the user pays it: the CPU of every thread of this process and of
// every host process, with cycles spaced as a device spaces them (each one at its period's start,
// not back to back), against the same units made in process, in one run. Set-ups: one chain of
// one effect, one chain of four, and four chains of one, each chain's last effect on a bus of one
// multichannel mixer that the cycle renders; swh's amplifier (a mono LV2 effect, run once per
// channel), stereo, 48 kHz, at 512, 256 and 128 frames a cycle.
// Counters, microseconds of CPU a cycle per chain: hosted_us (this process and the hosts: each
// host's warden and the process it renders in), host_us (the hosts' part), in_process_us (the
// same chains in process), added_us (their difference). runs_per_cycle: times a thread of either
// was put on a CPU, a cycle (in_process_runs in process). passed_through: cycles a chain missed
// (its input played); host_pss_kib: memory per host, its warden included (proportional set
// size). Goal, reported and not judged: added_us at most 20 at 128 frames, idle.
// HandOffFloor: what the wake and the wait alone cost on this machine, processes of nothing but
// the host's loop answering the same words of the shared mapping, no plug-in and no units:
// floor_us (all processes a cycle beyond the same cycles without a hand-off, per chain), and its
// parts; one chain or three handed over together, placed by the scheduler or all on one CPU.

#include "audio-toolbox/AudioToolbox.h"
#include "audio-toolbox/EffectHostWire.h"
#include "audio-toolbox/EffectHosts.h"
#include "audio-toolbox/Simulation.h"
#include "BenchEffects.h"

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kRate = 48000;
constexpr const char* kEffect = ": Simple amplifier";
constexpr double kSeconds = 4;  // measured per mode, after a second of warm-up

OSStatus source(void*, AudioUnitRenderActionFlags*, const AudioTimeStamp* time, UInt32, UInt32 frames,
                AudioBufferList* io) {
    for (UInt32 b = 0; b < io->mNumberBuffers; ++b)
        for (UInt32 f = 0; f < frames; ++f)
            static_cast<float*>(io->mBuffers[b].mData)[f] = float(0.25 * std::sin(0.05 * (time->mSampleTime + f)));
    return noErr;
}

struct CpuUse {
    uint64_t nanos = 0;  // on a CPU
    uint64_t runs = 0;   // times put on a CPU (a wake-up or a preemption ended)
    CpuUse& operator+=(const CpuUse& o) {
        nanos += o.nanos;
        runs += o.runs;
        return *this;
    }
};

// Every thread of the process, from schedstat (run time, wait time, runs); nothing once it is gone.
CpuUse processCpu(pid_t pid) {
    const std::string folder = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(folder.c_str());
    if (!dir) return {};
    CpuUse total;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream stat(folder + "/" + entry->d_name + "/schedstat");
        uint64_t nanos = 0, waited = 0, runs = 0;
        if (stat >> nanos >> waited >> runs) total += CpuUse{nanos, runs};
    }
    closedir(dir);
    return total;
}

// The process and every process below it: a host renders in its warden's child.
std::vector<pid_t> family(pid_t pid) {
    std::vector<std::pair<pid_t, pid_t>> parents;  // a process, its parent
    if (DIR* dir = opendir("/proc")) {
        while (dirent* entry = readdir(dir)) {
            const pid_t p = pid_t(std::atoi(entry->d_name));
            if (p <= 0) continue;
            std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
            std::string line;
            std::getline(stat, line);
            const size_t end = line.rfind(')');
            if (end == std::string::npos) continue;
            char state = 0;
            int parent = 0;
            if (std::sscanf(line.c_str() + end + 1, " %c %d", &state, &parent) == 2) parents.emplace_back(p, parent);
        }
        closedir(dir);
    }
    std::vector<pid_t> found{pid};
    for (size_t i = 0; i < found.size(); ++i)
        for (auto [p, parent] : parents)
            if (parent == found[i] && std::find(found.begin(), found.end(), p) == found.end()) found.push_back(p);
    return found;
}

// Memory the process keeps, its pages shared with others counted in part (Pss).
double proportionalKib(pid_t pid) {
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    for (std::string line; std::getline(rollup, line);)
        if (line.rfind("Pss:", 0) == 0) return std::atof(line.c_str() + 4);
    return 0;
}

// Chains of effects, each chain's last on a bus of one mixer; a cycle renders the mixer.
struct Setup {
    Setup(int chainCount, int effects, UInt32 frames) : frames(frames), left(frames), right(frames) {
        const auto format = CAStreamBasicDescription(kRate, 2, CAStreamBasicDescription::kPCMFormatFloat32, false);
        const AudioComponentDescription mixerDescription{kAudioUnitType_Mixer, kAudioUnitSubType_MultiChannelMixer,
                                                          kAudioUnitManufacturer_Apple, 0, 0};
        if (AudioComponentInstanceNew(AudioComponentFindNext(nullptr, &mixerDescription), &mixer) != noErr) return;
        AudioUnitSetProperty(mixer, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, &format, sizeof format);
        AudioUnitSetProperty(mixer, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0, &this->frames,
                             sizeof this->frames);
        const AudioComponent component = BenchEffects::named(kEffect);
        for (int c = 0; c < chainCount; ++c) {
            std::vector<AudioUnit> chain;
            for (int e = 0; e < effects; ++e) {
                AudioUnit unit = BenchEffects::makeStereo(component, kRate, frames);
                if (!unit) return;
                if (e == 0) {
                    AURenderCallbackStruct callback{&source, nullptr};
                    AudioUnitSetProperty(unit, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0,
                                         &callback, sizeof callback);
                } else {
                    AudioUnitConnection link{chain.back(), 0, 0};
                    AudioUnitSetProperty(unit, kAudioUnitProperty_MakeConnection, kAudioUnitScope_Input, 0, &link,
                                         sizeof link);
                }
                AudioUnitInitialize(unit);
                chain.push_back(unit);
                units.push_back(unit);
            }
            AudioEffectHosts::groupChain(chain);
            tails.push_back(chain.back());
            const UInt32 bus = UInt32(c);
            AudioUnitSetProperty(mixer, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, bus, &format,
                                 sizeof format);
            AudioUnitConnection link{chain.back(), 0, bus};
            AudioUnitSetProperty(mixer, kAudioUnitProperty_MakeConnection, kAudioUnitScope_Input, bus, &link,
                                 sizeof link);
        }
        complete = AudioUnitInitialize(mixer) == noErr;
        time.mFlags = kAudioTimeStampSampleTimeValid;
    }
    ~Setup() {
        if (mixer) AudioComponentInstanceDispose(mixer);
        for (AudioUnit u : units) AudioComponentInstanceDispose(u);
    }
    bool ready() const {
        return std::all_of(units.begin(), units.end(), [](AudioUnit u) { return AudioToolboxSimulation::effectHostReady(u); });
    }
    bool waitReady() const {
        const auto until = Clock::now() + std::chrono::seconds(30);
        while (!ready() && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return ready();
    }
    std::vector<pid_t> hosts() const {
        std::vector<pid_t> pids;
        for (AudioUnit u : units) {
            const pid_t warden = AudioToolboxSimulation::effectHostProcess(u);
            if (warden <= 0) continue;
            for (pid_t pid : family(warden))
                if (std::find(pids.begin(), pids.end(), pid) == pids.end()) pids.push_back(pid);
        }
        return pids;
    }
    uint64_t missed() const {
        uint64_t total = 0;
        for (AudioUnit u : tails) total += AudioToolboxSimulation::effectHostMissedCycles(u);
        return total;
    }
    void render() {
        auto* list = reinterpret_cast<AudioBufferList*>(storage);
        list->mNumberBuffers = 2;
        list->mBuffers[0] = {1, frames * 4, left.data()};
        (&list->mBuffers[0])[1] = {1, frames * 4, right.data()};
        AudioUnitRenderActionFlags flags = 0;
        AudioUnitRender(mixer, &flags, &time, 0, frames, list);
        time.mSampleTime += frames;
        benchmark::DoNotOptimize(left.data());
    }
    // Cycles at their period's starts for the time given; a cycle later than a whole period
    // starts the count again from now, as a device's next cycle would.
    void play(double seconds) {
        const auto period = std::chrono::nanoseconds(int64_t(double(frames) * 1e9 / kRate));
        const int cycles = int(seconds * kRate / frames);
        auto next = Clock::now();
        for (int i = 0; i < cycles; ++i) {
            std::this_thread::sleep_until(next);
            render();
            next += period;
            if (Clock::now() > next + period) next = Clock::now();
        }
    }
    UInt32 frames;
    bool complete = false;
    AudioUnit mixer = nullptr;
    std::vector<AudioUnit> units, tails;
    std::vector<float> left, right;
    AudioTimeStamp time{};
    alignas(AudioBufferList) unsigned char storage[offsetof(AudioBufferList, mBuffers) + 2 * sizeof(AudioBuffer)];
};

struct Cost {
    double ownUs = 0, hostUs = 0;      // a cycle, all chains
    double ownRuns = 0, hostRuns = 0;  // the same
    double cycles = 0;
};

// CPU a cycle of this process and of the hosts given, over kSeconds of spaced cycles.
Cost measure(Setup& setup, const std::vector<pid_t>& hosts) {
    setup.play(1);
    CpuUse host0;
    for (pid_t p : hosts) host0 += processCpu(p);
    const CpuUse own0 = processCpu(getpid());
    const auto start = Clock::now();
    setup.play(kSeconds);
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    const CpuUse own1 = processCpu(getpid());
    CpuUse host1;
    for (pid_t p : hosts) host1 += processCpu(p);
    Cost cost;
    cost.cycles = elapsed * kRate / setup.frames;
    cost.ownUs = double(own1.nanos - own0.nanos) / 1e3 / cost.cycles;
    cost.hostUs = double(host1.nanos - host0.nanos) / 1e3 / cost.cycles;
    cost.ownRuns = double(own1.runs - own0.runs) / cost.cycles;
    cost.hostRuns = double(host1.runs - host0.runs) / cost.cycles;
    return cost;
}

// Arguments: frames a cycle, chains, effects a chain. One iteration: both modes measured.
void EffectChains(benchmark::State& state) {
    setenv("LV2_PATH", "/usr/lib/lv2", 1);
    const UInt32 frames = UInt32(state.range(0));
    const int chains = int(state.range(1)), effects = int(state.range(2));
    AudioToolboxSimulation::resetEffectHostTiming();
    for (auto _ : state) {
        AudioEffectHosts::setEnabled(false);
        Cost inProcess;
        {
            Setup plain(chains, effects, frames);
            if (!plain.complete) {
                state.SkipWithError("swh-lv2 is needed");
                return;
            }
            inProcess = measure(plain, {});
        }
        AudioEffectHosts::setEnabled(true);
        Setup hosted(chains, effects, frames);
        if (!hosted.complete || !hosted.waitReady()) {
            state.SkipWithError("the effect hosts did not start");
            AudioEffectHosts::setEnabled(false);
            return;
        }
        const std::vector<pid_t> hosts = hosted.hosts();
        const uint64_t missedBefore = hosted.missed();
        const Cost cost = measure(hosted, hosts);
        const uint64_t missed = hosted.missed() - missedBefore;
        double memory = 0;
        for (pid_t p : hosts) memory += proportionalKib(p);
        const bool same = hosts == hosted.hosts();
        AudioEffectHosts::setEnabled(false);
        if (!same) {
            state.SkipWithError("a host was replaced during the measurement");
            return;
        }
        state.counters["hosted_us"] = (cost.ownUs + cost.hostUs) / chains;
        state.counters["host_us"] = cost.hostUs / chains;
        state.counters["in_process_us"] = inProcess.ownUs / chains;
        state.counters["added_us"] = (cost.ownUs + cost.hostUs - inProcess.ownUs) / chains;
        state.counters["runs_per_cycle"] = cost.ownRuns + cost.hostRuns;
        state.counters["in_process_runs"] = inProcess.ownRuns;
        state.counters["hosts"] = double(chains);
        state.counters["passed_through"] = double(missed);
        state.counters["host_pss_kib"] = memory / chains;
    }
}

void Setups(benchmark::internal::Benchmark* b) {
    b->ArgNames({"frames", "chains", "effects"});
    for (int frames : {512, 256, 128})
        for (auto [chains, effects] : {std::pair{1, 1}, std::pair{1, 4}, std::pair{4, 1}}) b->Args({frames, chains, effects});
}
BENCHMARK(EffectChains)->Apply(Setups)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// The hand-off's words alone: child processes wait on sent and answer in done as the host's
// render loop does, copying the input to the output; the data thread hands over to every one and
// then waits as the hosted effects of one mix do, at the same spacing, with the budget of half a
// period. one_cpu: the data thread and the children on the data thread's CPU, the children one
// real-time priority below it, the chain handed over last waited for first (the children run one
// after another there, in the order they were woken); otherwise the scheduler places them.
void HandOffFloor(benchmark::State& state) {
    using namespace AudioToolboxInternal::EffectHostWire;
    const UInt32 frames = UInt32(state.range(0));
    const int chains = int(state.range(1));
    const bool oneCpu = state.range(2) != 0;
    const int64_t periodNanos = int64_t(double(frames) * 1e9 / kRate);
    cpu_set_t everywhere;
    sched_getaffinity(0, sizeof everywhere, &everywhere);
    const int policy = sched_getscheduler(0);
    sched_param param{};
    sched_getparam(0, &param);
    const int cpu = sched_getcpu();
    cpu_set_t here;
    CPU_ZERO(&here);
    CPU_SET(cpu, &here);
    const size_t bytes = sizeof(Shared) * size_t(chains);
    void* mapped = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
        state.SkipWithError("no shared mapping");
        return;
    }
    // Set last, so that every way out after it puts the thread back.
    const int priority = 20;
    if (oneCpu) {
        const sched_param fifo{priority};
        if (sched_setscheduler(0, SCHED_FIFO, &fifo) != 0) {
            munmap(mapped, bytes);
            state.SkipWithError("no real-time priority here");
            return;
        }
        sched_setaffinity(0, sizeof here, &here);
    }
    std::vector<Shared*> shared;
    std::vector<pid_t> children;
    for (int k = 0; k < chains; ++k) shared.push_back(new (static_cast<Shared*>(mapped) + k) Shared());
    for (int k = 0; k < chains; ++k) {
        const pid_t child = fork();
        if (child == 0) {
            Shared* s = shared[size_t(k)];
            if (oneCpu) {
                const sched_param below{priority - 1};
                sched_setscheduler(0, SCHED_FIFO, &below);
            } else {
                const sched_param none{0};
                sched_setscheduler(0, SCHED_OTHER, &none);
                sched_setaffinity(0, sizeof everywhere, &everywhere);
            }
            uint32_t seen = 0;
            while (!s->ending.load(std::memory_order_acquire)) {
                const uint32_t sent = s->sent.load(std::memory_order_acquire);
                if (sent == seen) {
                    s->hostSleeping.store(1, std::memory_order_seq_cst);
                    if (s->sent.load(std::memory_order_seq_cst) == seen && !s->ending.load()) futexWait(s->sent, seen, -1);
                    s->hostSleeping.store(0, std::memory_order_relaxed);
                    continue;
                }
                for (uint32_t c = 0; c < 2; ++c) std::memcpy(s->out[c], s->in[c], frames * sizeof(float));
                s->done.store(sent, std::memory_order_seq_cst);
                if (s->programWaiting.load(std::memory_order_seq_cst)) futexWake(s->done);
                seen = sent;
            }
            _exit(0);
        }
        children.push_back(child);
    }
    std::vector<float> block(frames, 0.25f);
    auto play = [&](double seconds, bool handOff) {
        const auto period = std::chrono::nanoseconds(periodNanos);
        const int cycles = int(seconds * kRate / frames);
        auto next = Clock::now();
        for (int i = 0; i < cycles; ++i) {
            std::this_thread::sleep_until(next);
            next += period;
            if (Clock::now() > next + period) next = Clock::now();
            if (!handOff) continue;
            const int64_t deadline = monotonicNanos() + periodNanos / 2;
            for (Shared* s : shared) {
                for (uint32_t c = 0; c < 2; ++c) std::memcpy(s->in[c], block.data(), frames * sizeof(float));
                s->sent.store(s->sent.load(std::memory_order_relaxed) + 1, std::memory_order_seq_cst);
                if (s->hostSleeping.load(std::memory_order_seq_cst)) futexWake(s->sent);
            }
            for (int k = 0; k < chains; ++k) {
                Shared* s = shared[size_t(oneCpu ? chains - 1 - k : k)];
                const uint32_t sequence = s->sent.load(std::memory_order_relaxed);
                if (s->done.load(std::memory_order_acquire) == sequence) continue;
                s->programWaiting.store(1, std::memory_order_seq_cst);
                for (;;) {
                    const uint32_t done = s->done.load(std::memory_order_seq_cst);
                    const int64_t left = deadline - monotonicNanos();
                    if (done == sequence || left <= 0) break;
                    futexWait(s->done, done, left);
                }
                s->programWaiting.store(0, std::memory_order_relaxed);
            }
        }
    };
    auto cost = [&](bool handOff) {
        play(1, handOff);
        CpuUse answering0;
        for (pid_t child : children) answering0 += processCpu(child);
        const CpuUse own0 = processCpu(getpid());
        const auto start = Clock::now();
        play(kSeconds, handOff);
        const double cycles = std::chrono::duration<double>(Clock::now() - start).count() * kRate / frames;
        const CpuUse own1 = processCpu(getpid());
        CpuUse answering1;
        for (pid_t child : children) answering1 += processCpu(child);
        return std::pair{double(own1.nanos - own0.nanos) / 1e3 / cycles,
                         double(answering1.nanos - answering0.nanos) / 1e3 / cycles};
    };
    for (auto _ : state) {
        const double alone = cost(false).first;
        const auto [own, answering] = cost(true);
        state.counters["floor_us"] = (own + answering - alone) / chains;
        state.counters["data_thread_us"] = (own - alone) / chains;
        state.counters["answering_us"] = answering / chains;
        state.counters["cycle_alone_us"] = alone;
    }
    for (Shared* s : shared) {
        s->ending.store(1);
        futexWake(s->sent);
    }
    for (pid_t child : children) waitpid(child, nullptr, 0);
    munmap(mapped, bytes);
    sched_setscheduler(0, policy, &param);
    sched_setaffinity(0, sizeof everywhere, &everywhere);
}
BENCHMARK(HandOffFloor)
    ->ArgNames({"frames", "chains", "one_cpu"})
    ->Args({512, 1, 0})
    ->Args({256, 1, 0})
    ->Args({128, 1, 0})
    ->Args({128, 3, 0})
    ->Args({128, 1, 1})
    ->Args({128, 3, 1})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

}  // namespace
