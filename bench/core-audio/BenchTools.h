// What the audio layer's benchmarks share: a device by its UID, the calling thread's CPU time, a
// PipeWire tool run to its end, and the virtual driver hosted with its devices on PipeWire.
#pragma once

#include "core-audio/AudioHardware.h"
#include "core-audio/Simulation.h"
#include "portable-core/tests/SourceTree.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

// kAudioObjectUnknown when no device has the UID.
inline AudioObjectID benchDeviceForUID(const char* text) {
    CFStringRef uid = CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8);
    AudioObjectID id = kAudioObjectUnknown;
    UInt32 size = sizeof id;
    const AudioObjectPropertyAddress a{kAudioHardwarePropertyTranslateUIDToDevice, kAudioObjectPropertyScopeGlobal, 0};
    AudioObjectGetPropertyData(kAudioObjectSystemObject, &a, sizeof uid, &uid, &size, &id);
    CFRelease(uid);
    return id;
}

inline uint64_t benchThreadCpuNs() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return uint64_t(ts.tv_sec) * 1'000'000'000ull + uint64_t(ts.tv_nsec);
}

// The tool's wait status, or -1 when it could not be started.
inline int benchRunTool(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

// A fresh layer on the session's daemon with the virtual driver hosted (its settings in folder)
// and its devices published as PipeWire nodes, acting as the program; false (the benchmark
// skipped with the reason) when something is missing.
inline bool benchPublishVirtualDevices(benchmark::State& state, const std::filesystem::path& folder,
                                       std::function<void()> onEveryNodeCycle = {}) {
    namespace sim = CoreAudioSimulation;
    sim::reset();
    std::string error;
    if (!sim::usePipeWire(&error) || !sim::syncPipeWire() ||
        !sim::hostDriver(PathFromProgram(TESSARO_VIRTUAL_AUDIO_MODULE), folder.string(), &error)) {
        state.SkipWithError(("no PipeWire daemon or driver: " + error).c_str());
        return false;
    }
    sim::actAsProcess(getpid(), "com.norvane.Tessaro");
    if (!sim::publishVirtualDevicesOnPipeWire(&error, std::move(onEveryNodeCycle))) {
        state.SkipWithError(error.c_str());
        return false;
    }
    return true;
}
