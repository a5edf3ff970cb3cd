// What the audio layer's benchmarks share: a device by its UID, the calling thread's CPU time, and
// a PipeWire tool run to its end.
#pragma once

#include "core-audio/AudioHardware.h"

#include <cstdint>
#include <ctime>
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
