#pragma once
// Control of the capture kit and ACE stand-in for tests and the program's Linux start-up:
// simulated applications that play a known signal at a chosen rate, channel count and block
// size (with format changes on demand), what the sessions mute, and ACE's state. Product code
// never includes this header.
// Threads: one controlling thread (never from an io block).

#include "appkit/Simulation.h"

#include <cstdint>
#include <functional>
#include <string>

namespace CaptureKitSimulation {

enum class Signal {
    Silence,
    Ramp,  // rampSample(frame, channel)
    Tone,  // toneFrequency at toneAmplitude on every channel
};

struct Audio {
    double sampleRate = 48000.0;
    uint32_t channels = 2;      // 1 to kMaxChannels
    uint32_t blockFrames = 512;  // 1 to kMaxBlockFrames
    Signal signal = Signal::Ramp;
    double toneFrequency = 440.0;
    float toneAmplitude = 0.25f;
};
constexpr uint32_t kMaxChannels = 8;
constexpr uint32_t kMaxBlockFrames = 8192;

// The ramp's sample for a frame (counted from the session's start) and a channel: a saw of
// period 1000 frames, each channel 250 frames ahead of the one before.
inline float rampSample(uint64_t frame, uint32_t channel) {
    return float((frame + 250u * channel) % 1000u) / 1000.0f;
}

// What the application with the bundle identifier plays from now on. Sessions on it pick the
// change up at their next block. An application that plays nothing gives silent blocks in
// the default format. False for a format out of range.
bool playAudio(const std::string& bundleIdentifier, const Audio& audio);
void stopAudio(const std::string& bundleIdentifier);
// A format change made by the application; the next block of every session on it carries it.
bool changeFormat(const std::string& bundleIdentifier, double sampleRate, uint32_t channels, uint32_t blockFrames);

// Launches a simulated application (AppKitSimulation::launchApplication) that plays the audio.
pid_t launchApplication(const AppKitSimulation::Application& application, const Audio& audio);

// True while a running session with the mute option captures the application.
bool isMuted(const std::string& bundleIdentifier);
int runningSessions();

// The program's demo set-up: one simulated application playing a tone.
void installDemoPreset();

struct ACEState {
    std::string installedVersion = "1.0";  // empty: not installed
    std::string carriedVersion = "1.0";    // the version ACEInstall installs
    bool authorizationRequired = false;
    bool installedVersionAuthorized = true;
    bool installSucceeds = true;
    bool authorizedAfterInstall = true;
};
void setACEState(const ACEState& state);
ACEState aceState();
int aceInstallCount();
bool aceLoggingEnabled();
// While held, ACEInstall blocks (waitForInstallStarted tells when one is waiting).
void holdInstall(bool hold);
bool waitForInstallStarted(int timeoutMs = 5000);

// The real system's programs through the PipeWire daemon of the environment instead of
// simulated applications: every process with a playback stream becomes a running application
// of the workspace, and sessions capture it (PipeWireCapture.h). False (error says why) when no
// daemon answers. Once used, for the rest of the process.
bool usePipeWire(std::string* error = nullptr);
// Waits until the daemon has answered everything asked so far and the workspace has heard it.
bool syncPipeWire(int timeoutMs = 5000);
// Runs work on the kit's PipeWire event thread after what it has been given so far (a test that
// keeps the thread busy). False when the daemon is not used.
bool postPipeWireEvent(std::function<void()> work);
// The guard program that puts a muted program's links back (tessaro-capture-guard). Without one
// set here, TESSARO_CAPTURE_GUARD names it, else it is looked for beside the running program.
void setGuardProgram(const std::string& path);

// Back to the start: no application audio, ACE's default state (1.0 installed and authorized).
// Runners still running keep running.
void reset();

}  // namespace CaptureKitSimulation
