#pragma once
// Control of the audio hardware stand-in for tests and the program's demo set-up: simulated
// devices, defaults, input feeds, output capture, clocks, the hosted driver module and the
// identity of the calling client process. Product code never includes this header.
//
// Threads: call from one controlling thread (never from an IO proc or a listener).

#include "core-audio/AudioHardwareBase.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace CoreAudioSimulation {

struct DeviceSpec {
    std::string name;
    std::string uid;
    std::string manufacturer = "Simulated";
    UInt32 transportType = kAudioDeviceTransportTypeBuiltIn;
    Float64 sampleRate = 48000.0;
    std::vector<Float64> availableRates = {44100.0, 48000.0, 96000.0};
    UInt32 inputChannels = 0;  // 0: no input stream
    UInt32 outputChannels = 0;  // 0: no output stream
    UInt32 inputTerminal = kAudioStreamTerminalTypeMicrophone;
    UInt32 outputTerminal = kAudioStreamTerminalTypeSpeaker;
    UInt32 bufferFrames = 512;
    UInt32 safetyOffset = 0;
    UInt32 latency = 0;
    bool canBeDefault = true;
};

DeviceSpec usbMicrophone(const std::string& name = "USB Microphone", const std::string& uid = "usb-microphone");
DeviceSpec headphones(const std::string& name = "Headphones", const std::string& uid = "headphones");
DeviceSpec builtInSpeakers(const std::string& name = "Built-in Speakers", const std::string& uid = "builtin-speakers");
DeviceSpec virtualDevice(const std::string& name, const std::string& uid, UInt32 channels = 2);
// One of our USB microphones, the Cirro Solo: a USB device with a mono microphone input and a
// stereo headphone output. Its name is the registry name of its USB device
// (IOKitSimulation::norvaneMicrophone), which is how the two are matched.
DeviceSpec norvaneMicrophone(const std::string& name = "Norvane Cirro Solo",
                             const std::string& uid = "USBAudio:Norvane:Norvane Cirro Solo:NCS0001:1");

// Back to an empty system: devices, aggregates, listeners, faults and the hosted driver are
// removed; the calling process becomes this process again.
void reset();

// Hot-plug: the device list and, where they change, the defaults notify their listeners.
AudioObjectID addDevice(const DeviceSpec& spec);
bool removeDevice(AudioObjectID device);
bool setDefaultDevice(AudioObjectPropertySelector which, AudioObjectID device);  // 'dIn ', 'dOut' or 'sOut'

// Input feeds, called on the device's IO thread for each cycle (interleaved frames of the
// device's input channels). A buffer feed plays its frames once (or looped) and then silence.
using Generator = std::function<void(float* frames, UInt32 frameCount, UInt32 channels, Float64 sampleTime)>;
void feedInput(AudioObjectID device, Generator generator);
void feedInputBuffer(AudioObjectID device, std::vector<float> interleaved, bool loop = false);
// Work the device's IO thread runs at the start of every cycle, before the IO procs (tests use
// it to watch that thread, for example to count its allocations). Null removes it.
void onEveryCycle(AudioObjectID device, std::function<void()> hook);
// Output capture: keeps up to maxFrames interleaved frames of what the device plays.
void captureOutput(AudioObjectID device, size_t maxFrames);
std::vector<float> capturedOutput(AudioObjectID device);

// Clocks. A driven clock moves only through advanceClock; each running device's IO thread then
// runs every cycle that became due, one device after another: earlier deadlines first, equal
// ones in device order. The rate scalar makes a device run fast or slow.
void useDrivenClock(uint64_t startTime = 1'000'000'000ull);
void useRealTime();
// Advances the driven clock in steps of at most stepNs and after each step waits (at most
// timeoutMs, real time) until all IO threads, the hosted driver's included, have run their due
// cycles. True when they kept up at every step.
bool advanceClock(uint64_t nanoseconds, uint64_t stepNs = 1'000'000ull, int timeoutMs = 5000);
void setRateScalar(AudioObjectID device, Float64 rateScalar);
uint64_t ioCycles(AudioObjectID device);
// The device's next count cycles pass without its IO procs, as in a graph that drops them: their
// frames are lost and its clock moves on.
void dropCycles(AudioObjectID device, unsigned count);

// Work another stand-in runs on the host clock on a thread of its own (the capture kit's session
// runner). With the driven clock, advanceClock also waits until every client has run the work
// due by the new time, and a device cycle first waits for the clients' work due by the current
// time, so that the two interleave the same way on every run. Any thread.
class ClockClient {
public:
    static constexpr uint64_t kIdle = UINT64_MAX;
    ClockClient();   // registers
    ~ClockClient();  // unregisters
    ClockClient(const ClockClient&) = delete;
    ClockClient& operator=(const ClockClient&) = delete;
    // The host time of the client's next due work (kIdle: none). The client's thread sets it
    // once the work due before that time has run.
    void setNextDue(uint64_t hostTime) { nextDue_.store(hostTime, std::memory_order_release); }
    uint64_t nextDue() const { return nextDue_.load(std::memory_order_acquire); }

private:
    std::atomic<uint64_t> nextDue_{kIdle};
};

// A failure the next property calls on the object answer (0 removes it).
void failProperty(AudioObjectID object, AudioObjectPropertySelector selector, OSStatus status);
// A failure that adding and removing listeners for the selector on the object answer (0 removes it).
void failListener(AudioObjectID object, AudioObjectPropertySelector selector, OSStatus status);
// A format change made by the hardware: listeners of 'pft ' and 'sfmt' on the stream fire; a new
// rate is the device's nominal rate and every stream's. False for an unknown stream, or for a new
// channel count while the device runs.
bool changeStreamFormat(AudioObjectID stream, const AudioStreamBasicDescription& format);

// Hosts a driver module; its devices appear beside the simulated ones, with their visibility
// answered per calling process. The state folder keeps the host's settings storage.
bool hostDriver(const std::string& modulePath, const std::string& stateFolder, std::string* error = nullptr);
// Acts as a client process from now on: the host registers it (with its bundle identifier) as a
// client of every hosted device. Until then the calling process has no client record, and the
// driver answers it as it answers the audio server itself (every device visible). The program's
// demo set-up acts as its own process ID with its own bundle identifier.
void actAsProcess(pid_t pid, std::optional<std::string> bundleID);

// The system's real devices through a PipeWire daemon, beside any simulated ones: its audio
// sinks (output devices) and sources (input devices), its default devices and graph settings,
// hot-plug, and IO on its real-time data thread. False (error says why) when no daemon answers
// in this environment (XDG_RUNTIME_DIR, PIPEWIRE_RUNTIME_DIR, PIPEWIRE_REMOTE). reset() ends it.
bool pipeWireDaemonAnswers();
bool usePipeWire(std::string* error = nullptr);
// The hosted driver's devices that other programs see, published as nodes of the daemon
// (PipeWireVirtualDevices.h): input devices as sources, output devices as sinks. Needs a hosted
// driver and PipeWire in use; false (error says why) when the daemon has such nodes already
// (another Tessaro). After a daemon restart they are published again by themselves. They leave
// the daemon with reset() or when the process ends. The hook runs at the start of every node
// cycle on PipeWire's data thread.
bool publishVirtualDevicesOnPipeWire(std::string* error = nullptr, std::function<void()> onEveryNodeCycle = {});
// Before the process exits: the published nodes leave the daemon and every IO cycle of the hosted
// driver ends, so that no cycle runs into the driver's statics while the process destroys them.
// The driver's devices leave the list without a notice (nobody listens any more).
void endHostedDriverAtExit();
// The node names (device UIDs) published; node cycles that ran dry or dropped frames.
std::vector<std::string> virtualDevicesOnPipeWire();
uint64_t virtualDeviceGlitches();
// Waits until the daemon has answered everything asked so far and the resulting notices are
// delivered. False when PipeWire is not in use or the daemon does not answer in time.
bool syncPipeWire(int timeoutMs = 5000);

// Waits until every queued listener notice has been delivered.
bool waitForNotifications(int timeoutMs = 5000);

}  // namespace CoreAudioSimulation
