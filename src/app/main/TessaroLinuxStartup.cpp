// Before the program starts, this file publishes the platform's audio devices to the stand-ins:
// with a PipeWire daemon, the system's real devices and the programs playing sound as the
// applications to capture; without one (or with --simulated) a small
// simulated system, where the microphone hears a 1 kHz tone and an application plays a 440 Hz
// tone. With PipeWire the virtual driver is hosted and its devices that other programs see
// become PipeWire nodes once the program has started (TessaroPublishVirtualDevices); in the
// simulated system its loop-back devices are simulated. Once the
// application object exists the stand-ins' main run loop and main dispatch queue are served by
// the Qt event loop. The only product file that drives the stand-ins.
//
// With TESSARO_SIMULATION_CAPTURE_DIR set (tests), what the simulated output devices play is
// written there as 32-bit float WAV files named after the device UIDs, one second at a time.
#include "audio-toolbox/Simulation.h"
#include "capture-kit/Simulation.h"
#include "core-audio/Simulation.h"
#include "core-foundation/CFRunLoop.h"
#include "core-foundation/Simulation.h"
#include "dispatch/Simulation.h"
#include "iokit/MicrophoneAudioSimulation.h"
#include "iokit/Simulation.h"

#include <QCoreApplication>
#include <QtGlobal>
#include <QMetaObject>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/eventfd.h>
#include <unistd.h>

namespace {

namespace audio = CoreAudioSimulation;

struct CapturedDevice {
    AudioObjectID device;
    std::string uid;
    UInt32 channels;
    UInt32 rate;
};

void writeWav(const std::filesystem::path& path, const std::vector<float>& samples, UInt32 channels, UInt32 rate)
{
    const auto put32 = [](std::ofstream& out, uint32_t value) { out.write(reinterpret_cast<const char*>(&value), 4); };
    const auto put16 = [](std::ofstream& out, uint16_t value) { out.write(reinterpret_cast<const char*>(&value), 2); };
    const uint32_t bytes = uint32_t(samples.size() * sizeof(float));
    const auto partial = std::filesystem::path(path.string() + ".part");
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write("RIFF", 4);
        put32(out, 36 + bytes);
        out.write("WAVEfmt ", 8);
        put32(out, 16);
        put16(out, 3);  // IEEE float
        put16(out, uint16_t(channels));
        put32(out, rate);
        put32(out, rate * channels * 4);
        put16(out, uint16_t(channels * 4));
        put16(out, 32);
        out.write("data", 4);
        put32(out, bytes);
        out.write(reinterpret_cast<const char*>(samples.data()), bytes);
    }
    std::error_code error;
    std::filesystem::rename(partial, path, error);
}

// Records the outputs in one-second windows on a thread of its own until the process exits.
class OutputRecorder {
public:
    static void start(std::filesystem::path folder, std::vector<CapturedDevice> devices)
    {
        static OutputRecorder recorder;
        recorder.mFolder = std::move(folder);
        recorder.mDevices = std::move(devices);
        recorder.mThread = std::thread([] { recorder.run(); });
        // Registered after the stand-ins' state exists, so it runs before that state goes.
        std::atexit([] { recorder.stop(); });
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        while (!mStopping) {
            for (const auto& device : mDevices)
                audio::captureOutput(device.device, device.rate);
            if (mWake.wait_for(lock, std::chrono::milliseconds(1500), [this] { return mStopping; }))
                break;
            for (const auto& device : mDevices)
                writeWav(mFolder / (device.uid + ".wav"), audio::capturedOutput(device.device), device.channels,
                         device.rate);
        }
    }
    void stop()
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mStopping = true;
        }
        mWake.notify_all();
        if (mThread.joinable())
            mThread.join();
    }

    std::filesystem::path mFolder;
    std::vector<CapturedDevice> mDevices;
    std::thread mThread;
    std::mutex mMutex;
    std::condition_variable mWake;
    bool mStopping = false;
};

CapturedDevice added(const audio::DeviceSpec& spec)
{
    return {audio::addDevice(spec), spec.uid, spec.outputChannels, UInt32(spec.sampleRate)};
}

std::filesystem::path programFolder()
{
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : executable.parent_path();
}

// Installed (cmake --install, the package), what the program loads lies in its private folder,
// TESSARO_PRIVATE_FROM_PROGRAM from the program's folder. Empty in a build tree.
const std::filesystem::path& installedPrivateFolder()
{
    static const std::filesystem::path folder = [] {
        std::error_code error;
        const auto candidate = (programFolder() / TESSARO_PRIVATE_FROM_PROGRAM).lexically_normal();
        return std::filesystem::is_directory(candidate / "bundles", error) ? candidate : std::filesystem::path();
    }();
    return folder;
}

// The installed plug-in bundles and the capture kit's guard (in a build tree the registry finds
// the built bundles and the guard lies beside the program).
void useInstalledFiles()
{
    // Installed effects are described in the background: the window and the control surface
    // answer from the last scan, and a first start does not wait for one (a saved effect whose
    // plug-in is not described yet keeps its place until the scan ends).
    AudioToolboxSimulation::scanInstalledPlugInsInBackground(true);
    AudioToolboxSimulation::setInstalledPlugInFirstScanWait(0);
    const auto& folder = installedPrivateFolder();
    if (folder.empty())
        return;
    AudioToolboxSimulation::addComponentFolder((folder / "plugins").string());
    CaptureKitSimulation::setGuardProgram((folder / "tessaro-capture-guard").string());
}

void publishMainBundle()
{
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::string folder = error ? std::string(".") : executable.parent_path().string();
    const std::string program = error ? std::string("Tessaro") : executable.filename().string();
    CFSimulation::registerBundle(
        "com.norvane.Tessaro", folder,
        {{"CFBundleName", "Tessaro"},
         {"CFBundleDisplayName", "Tessaro"},
         {"CFBundleExecutable", program},
         {"CFBundleShortVersionString", TESSARO_SHORT_VERSION},
         {"CFBundleVersion", TESSARO_BUILD_NUMBER}});
    CFSimulation::setMainBundle("com.norvane.Tessaro");
}

// The main run loop's signalled sources wake the event loop through an event counter: written
// by any thread (audio threads among them) without allocating or blocking.
int gRunLoopWakeFd = -1;

void wakeEventLoopForRunLoop(void*)
{
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(gRunLoopWakeFd, &one, sizeof one);
}

// The stand-ins' main run loop and main dispatch queue belong to the GUI thread: the Qt event
// loop serves them. Queued main-queue work wakes the loop at once, and so do signalled run-loop
// sources (device and USB notices, the graphs' requests); nothing polls.
void serveStandInsFromEventLoop()
{
    auto* application = QCoreApplication::instance();
    DispatchSimulation::setMainQueueWakeup([application] {
        QMetaObject::invokeMethod(application, [] { DispatchSimulation::drainMainQueue(); }, Qt::QueuedConnection);
    });
    gRunLoopWakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (gRunLoopWakeFd >= 0) {
        auto* notifier = new QSocketNotifier(gRunLoopWakeFd, QSocketNotifier::Read, application);
        QObject::connect(notifier, &QSocketNotifier::activated, application, [] {
            uint64_t count = 0;
            [[maybe_unused]] const ssize_t got = read(gRunLoopWakeFd, &count, sizeof count);
            CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, false);
            DispatchSimulation::drainMainQueue();
        });
        CFSimulation::setMainRunLoopWakeup(&wakeEventLoopForRunLoop, nullptr);
    } else {
        std::fprintf(stderr, "Tessaro: no event counter for the main run loop: %s\n", std::strerror(errno));
    }
    qAddPostRoutine([] {
        DispatchSimulation::setMainQueueWakeup(nullptr);
        CFSimulation::setMainRunLoopWakeup(nullptr, nullptr);
    });
    // Sources signalled before the hook was set.
    CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, false);
    DispatchSimulation::drainMainQueue();
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(serveStandInsFromEventLoop)

namespace {

// The loop-back pairs of the virtual driver: the stream mix and the microphone-effects mix play
// into their Out devices.
std::vector<CapturedDevice> publishLoopBackDevices()
{
    audio::addDevice(audio::virtualDevice("Tessaro Stream", "NorvaneTessaroStream"));
    const auto stream = added(audio::virtualDevice("Tessaro Stream Out", "NorvaneTessaroStreamOut"));
    audio::addDevice(audio::virtualDevice("Tessaro MicrophoneFX", "NorvaneTessaroMicrophoneFX"));
    const auto effects = added(audio::virtualDevice("Tessaro MicrophoneFX Out", "NorvaneTessaroMicrophoneFXOut"));
    return {stream, effects};
}

void publishSimulatedSystem()
{
    // The maker's microphone as a whole: its USB side answers the settings transfers (gain, mute,
    // colours) that the program reads and writes, its audio side is the input fed below.
    static const IOKitSimulation::PluggedMicrophone plugged =
        IOKitSimulation::plugMicrophoneWithAudioDevice(110, "NCS0001", 0x14100000, 0x0120);
    const auto microphoneSpec = audio::norvaneMicrophone();
    const CapturedDevice microphone{plugged.audioDevice, plugged.uid, microphoneSpec.outputChannels,
                                    UInt32(microphoneSpec.sampleRate)};
    const auto headphones = added(audio::headphones());
    const auto speakers = added(audio::builtInSpeakers());
    const auto loopBack = publishLoopBackDevices();
    const auto& stream = loopBack[0];
    const auto& effects = loopBack[1];
    audio::setDefaultDevice(kAudioHardwarePropertyDefaultOutputDevice, headphones.device);
    // Someone speaking into the microphone: 1 kHz syllables peaking at -12 dBFS, a quarter second
    // each with a quarter second of silence between. The microphone's noise reduction learns a
    // steady tone as noise and takes it out, so the voice has gaps as speech has.
    const double rate = microphoneSpec.sampleRate;
    audio::feedInput(microphone.device, [rate](float* frames, UInt32 count, UInt32 channels, Float64 sampleTime) {
        for (UInt32 f = 0; f < count; ++f) {
            const double t = (sampleTime + f) / rate;
            const double phase = std::fmod(t, 0.5) / 0.25;  // [0, 1) while a syllable sounds
            const double envelope = phase < 1.0 ? std::pow(std::sin(M_PI * phase), 2) : 0.0;
            const float value = float(0.25119 * envelope * std::sin(2 * M_PI * 1000.0 * t));
            for (UInt32 c = 0; c < channels; ++c)
                frames[size_t(f) * channels + c] = value;
        }
    });
    // An application playing a 440 Hz tone, for the mixes to take up.
    CaptureKitSimulation::installDemoPreset();

    if (const char* folder = std::getenv("TESSARO_SIMULATION_CAPTURE_DIR"); folder && *folder)
        OutputRecorder::start(folder, {microphone, headphones, speakers, stream, effects});
}

// The virtual driver, hosted beside the system's devices: this process plays the mixes into its
// Out devices as the GUI program (the driver shows it those only). The module is the driver
// bundle's, installed in the private folder or built in the build tree.
bool hostVirtualDriver(std::string* error)
{
    const auto& installed = installedPrivateFolder();
    const auto module =
        installed.empty()
            ? (programFolder() / TESSARO_VIRTUAL_AUDIO_MODULE_FROM_PROGRAM).lexically_normal()
            : installed / "bundles" / "TessaroVirtualAudio.driver" / "Contents" / "MacOS" / "TessaroVirtualAudio.so";
    std::filesystem::path state;
    if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && *xdg == '/')
        state = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home == '/')
        state = std::filesystem::path(home) / ".local" / "state";
    else
        state = std::filesystem::temp_directory_path();
    if (!audio::hostDriver(module.string(), (state / "Norvane" / "Tessaro" / "VirtualAudio").string(), error))
        return false;
    audio::actAsProcess(getpid(), "com.norvane.Tessaro");
    return true;
}

bool gVirtualDriverHosted = false;
// What the audio system is, said once this launch is the program (not a second launch that hands over).
std::string gAudioSystemText;

}  // namespace

void TessaroPublishAudioSystem(int argc, char** argv)
{
    publishMainBundle();
    useInstalledFiles();
    bool simulated = false;
    for (int i = 1; i < argc; ++i)
        simulated = simulated || std::strcmp(argv[i], "--simulated") == 0;
    std::string error = "asked for with --simulated";
    if (!simulated && audio::usePipeWire(&error)) {
        std::string driverError;
        gVirtualDriverHosted = hostVirtualDriver(&driverError);
        if (!gVirtualDriverHosted) {
            std::fprintf(stderr, "Tessaro: the virtual driver is not hosted (%s); its devices stay inside Tessaro\n",
                         driverError.c_str());
            publishLoopBackDevices();
        }
        // The programs playing sound are the applications the mixes can capture.
        std::string captureError;
        if (!CaptureKitSimulation::usePipeWire(&captureError))
            gAudioSystemText = "Tessaro captures no applications (" + captureError + ")\n";
        gAudioSystemText += "Tessaro uses the system's audio devices (PipeWire)\n";
        return;
    }
    publishSimulatedSystem();
    gAudioSystemText = "Tessaro uses simulated audio devices (" + error + ")\n";
}

void TessaroAnnounceAudioSystem()
{
    std::fputs(gAudioSystemText.c_str(), stdout);
    std::fflush(stdout);
}

// Once the program runs (a second launch has handed over and ended before this), the virtual
// devices that other programs see become PipeWire nodes: the mixes as sources to record from.
// They leave the daemon with the process, also when it crashes (they belong to its connection).
void TessaroPublishVirtualDevices()
{
    if (!gVirtualDriverHosted)
        return;
    std::string error;
    if (!audio::publishVirtualDevicesOnPipeWire(&error)) {
        std::fprintf(stderr, "Tessaro: the virtual devices are not published on PipeWire (%s)\n", error.c_str());
        return;
    }
    std::string names;
    for (const auto& name : audio::virtualDevicesOnPipeWire())
        names += (names.empty() ? "" : ", ") + name;
    std::printf("Tessaro publishes its virtual devices on PipeWire: %s\n", names.c_str());
    std::fflush(stdout);
}

// Before the program returns from main: the hosted driver's IO cycles must end before the
// process destroys the driver's statics.
void TessaroEndVirtualDevices()
{
    if (gVirtualDriverHosted)
        audio::endHostedDriverAtExit();
}

// Chromium's sandbox cannot run as root: started by root, the program's web views (update notes,
// notifications) run without it, as Qt WebEngine asks of such programs. A value the user set is
// kept. Called before the application object exists; true when the sandbox was switched off here.
bool TessaroRunsInstalled()
{
    return !installedPrivateFolder().empty();
}

bool TessaroPrepareWebEngine()
{
    if (geteuid() != 0 || qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        return false;
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    return true;
}
