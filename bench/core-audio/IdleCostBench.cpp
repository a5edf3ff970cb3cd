// What the audio layer costs on a PipeWire desktop beside the daemon itself, measured in the same
// run from /proc: the process's CPU share of one core against the pipewire daemon's, and how
// often its threads wake (context switches per second, the busiest thread and all together)
// against the graph's cycles per second.
//
//   IdleCost/0  connected, the driver hosted and its devices published, no device started
//   IdleCost/1  and a silent output proc on the default sink and on the stream mix's Out device
//               (a mixer that plays nothing)
//   IdleCost/2  and a program recording "Tessaro Stream" (pw-record): the graph now pulls the
//               driver's IO cycles too
//
// Run inside the private session of scripts/pipewire-session.sh (see CMakeLists.txt).
#include "core-audio/AudioHardware.h"
#include "core-audio/tests/PipeWireTestTools.h"

#include "BenchTools.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <csignal>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace sim = CoreAudioSimulation;

// utime + stime of a process or thread, in clock ticks (/proc/.../stat fields 14 and 15).
uint64_t cpuTicks(const std::string& statPath) {
    std::ifstream in(statPath);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    uint64_t utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::strtoull(field.c_str(), nullptr, 10);
        if (i == 15) stime = std::strtoull(field.c_str(), nullptr, 10);
    }
    return utime + stime;
}

// Context switches (voluntary and not) of every thread of this process.
std::map<std::string, uint64_t> threadSwitches() {
    std::map<std::string, uint64_t> out;
    DIR* dir = opendir("/proc/self/task");
    if (dir == nullptr) return out;
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        std::ifstream in(std::string("/proc/self/task/") + e->d_name + "/status");
        std::string line;
        uint64_t total = 0;
        while (std::getline(in, line))
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                total += std::strtoull(line.substr(line.find(':') + 1).c_str(), nullptr, 10);
        out[e->d_name] = total;
    }
    closedir(dir);
    return out;
}

// The pipewire daemon this process talks to: the one whose runtime folder is ours.
pid_t sessionDaemon() {
    const char* runtime = std::getenv("PIPEWIRE_RUNTIME_DIR");
    if (runtime == nullptr) runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr) return 0;
    const std::string want = std::string("XDG_RUNTIME_DIR=") + runtime;
    DIR* dir = opendir("/proc");
    if (dir == nullptr) return 0;
    pid_t found = 0;
    while (dirent* e = readdir(dir)) {
        const pid_t pid = pid_t(std::atoi(e->d_name));
        if (pid <= 0) continue;
        std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
        std::string name;
        std::getline(comm, name);
        if (name != "pipewire") continue;
        std::ifstream env("/proc/" + std::to_string(pid) + "/environ");
        std::string text((std::istreambuf_iterator<char>(env)), std::istreambuf_iterator<char>());
        std::replace(text.begin(), text.end(), '\0', '\n');
        if (("\n" + text + "\n").find("\n" + want + "\n") != std::string::npos) {
            found = pid;
            break;
        }
    }
    closedir(dir);
    return found;
}

std::atomic<uint64_t> gSinkCycles{0}, gOutCycles{0};
OSStatus silentOutput(AudioObjectID, const AudioTimeStamp*, const AudioBufferList*, const AudioTimeStamp*,
                      AudioBufferList*, const AudioTimeStamp*, void* data) {
    if (data != nullptr) static_cast<std::atomic<uint64_t>*>(data)->fetch_add(1);
    return 0;
}

void IdleCost(benchmark::State& state) {
    const bool playing = state.range(0) != 0;
    const auto folder = std::filesystem::temp_directory_path() / ("tessaro-bench-idle-" + std::to_string(getpid()));
    if (!benchPublishVirtualDevices(state, folder)) return;
    const pid_t daemon = sessionDaemon();
    const AudioObjectID sink = benchDeviceForUID("tessaro_test_sink");
    const AudioObjectID streamOut = benchDeviceForUID("NorvaneTessaroStreamOut");
    if (daemon == 0 || !sink || !streamOut) {
        state.SkipWithError("no session daemon or test devices: run inside scripts/pipewire-session.sh");
        return;
    }
    AudioDeviceIOProcID sinkID = nullptr, outID = nullptr;
    gSinkCycles = 0;
    gOutCycles = 0;
    if (playing) {
        AudioDeviceCreateIOProcID(sink, &silentOutput, &gSinkCycles, &sinkID);
        AudioDeviceCreateIOProcID(streamOut, &silentOutput, &gOutCycles, &outID);
        AudioDeviceStart(sink, sinkID);
        AudioDeviceStart(streamOut, outID);
    }
    std::unique_ptr<PipeWireTestTools::Child> recorder;
    if (state.range(0) >= 2)
        recorder = std::make_unique<PipeWireTestTools::Child>(
            std::vector<std::string>{"pw-record", "--target", "NorvaneTessaroStreamIn", "/dev/null"});
    std::this_thread::sleep_for(std::chrono::seconds(2));  // streams and links settle

    const double ticks = double(sysconf(_SC_CLK_TCK));
    const std::string daemonStat = "/proc/" + std::to_string(daemon) + "/stat";
    double ownPct = 0, daemonPct = 0, busiest = 0, allThreads = 0, graphCycles = 0, driverCycles = 0;
    for (auto _ : state) {
        const uint64_t own0 = cpuTicks("/proc/self/stat"), daemon0 = cpuTicks(daemonStat);
        const auto switches0 = threadSwitches();
        const uint64_t cycles0 = gSinkCycles.load(), driver0 = gOutCycles.load();
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(10));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const auto switches1 = threadSwitches();
        ownPct = double(cpuTicks("/proc/self/stat") - own0) / ticks / seconds * 100;
        daemonPct = double(cpuTicks(daemonStat) - daemon0) / ticks / seconds * 100;
        graphCycles = double(gSinkCycles.load() - cycles0) / seconds;
        driverCycles = double(gOutCycles.load() - driver0) / seconds;
        busiest = allThreads = 0;
        for (const auto& [tid, count] : switches1) {
            if (tid == std::to_string(gettid())) continue;  // the measuring thread's own sleep
            auto before = switches0.find(tid);
            const double perSecond = double(count - (before == switches0.end() ? 0 : before->second)) / seconds;
            busiest = std::max(busiest, perSecond);
            allThreads += perSecond;
        }
        state.SetIterationTime(seconds);
    }
    state.counters["tessaro_cpu_pct"] = ownPct;
    state.counters["daemon_cpu_pct"] = daemonPct;
    state.counters["over_daemon_pct"] = ownPct - daemonPct;
    state.counters["busiest_thread_wakeups_per_s"] = busiest;
    state.counters["all_thread_wakeups_per_s"] = allThreads;
    state.counters["graph_cycles_per_s"] = graphCycles;
    state.counters["driver_cycles_per_s"] = driverCycles;  // the stream mix's Out device's IO cycles
    recorder.reset();
    if (playing) {
        AudioDeviceStop(sink, sinkID);
        AudioDeviceStop(streamOut, outID);
        AudioDeviceDestroyIOProcID(sink, sinkID);
        AudioDeviceDestroyIOProcID(streamOut, outID);
    }
    sim::reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}
BENCHMARK(IdleCost)->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
