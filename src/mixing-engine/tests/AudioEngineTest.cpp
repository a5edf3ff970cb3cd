// The engine end to end over simulated devices on the driven clock: the mixer base's
// bookkeeping, the outputs' renderer seam, the graph mixer with its relay, and the engine's
// life cycle with the three mixes, judged by what the output devices play (sox).

#include "mixing-engine/NVTSAudioEngine.h"

#include "appkit/Simulation.h"
#include "audio-toolbox/Simulation.h"
#include "av-engine/NVAVCommonConstants.h"
#include "av-engine/NVAVDeferredLog.h"
#include "av-engine/NVAVManager.h"
#include "av-engine/NVAVSink.h"
#include "capture-kit/Simulation.h"
#include "core-audio/AudioHardware.h"
#include "core-audio/Simulation.h"
#include "core-foundation/CFRunLoop.h"
#include "device-support/NVTSSharedNames.h"
#include "devices/NVTSDeviceObserverAppAudio.h"
#include "dispatch/Simulation.h"
#include "mixer-config/model/NVTSEngineConfiguration.h"
#include "mixer-config/model/NVTSFilterConfiguration.h"
#include "mixer-config/model/NVTSInputConfiguration.h"
#include "mixer-config/model/NVTSOutputConfiguration.h"
#include "mixer-config/model/NVTSSystemDevice.h"
#include "mixing-engine/NVTSAggreateAudioDeviceManager.h"
#include "mixing-engine/NVTSAudioEngineDelegate.h"
#include "mixing-engine/NVTSAudioEngineGraph.h"
#include "mixing-engine/NVTSAudioEngineGraphRelay.h"
#include "mixing-engine/NVTSAudioGraphMixer.h"
#include "mixing-engine/NVTSAudioGraphMixerInput.h"
#include "mixing-engine/NVTSAudioInputBase.h"
#include "mixing-engine/NVTSAudioMixerNodeBase.h"
#include "mixing-engine/NVTSAudioOutput.h"
#include "mixing-engine/tests/EngineTestSupport.h"
#include "notification-center/NVTSNotificationCenter.h"
#include "portable-core/log/DebugPrint.h"
#include "portable-core/tests/AllocationCounter.h"
#include "portable-core/tests/LogCapture.h"
#include "portable-core/tests/SourceTree.h"
#include "portable-core/tests/TestOutputFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

namespace audio = CoreAudioSimulation;
namespace kit = CaptureKitSimulation;

namespace {

using enginetest::kMs;
// These identifiers key everything below: the fixture binds each output to its mix with them, and
// tests fetch a mixer by the same string. The fixture pairs local with the headphones, stream with
// the stream loop-back output and FX with the microphone effects output.
const std::string kLocal = NVTSSharedNames::kMixIDMonitor;
const std::string kStream = NVTSSharedNames::kMixIDStream;
const std::string kFX = NVTSSharedNames::kMixIDMicrophoneFX;

// The device with the UID, or kAudioObjectUnknown.
AudioObjectID deviceForUID(const std::string& uid)
{
    // The lookup passes the UID as the property's qualifier, so the qualifier size is that of the
    // CFStringRef itself, not the length of the text. The Create call hands over a reference,
    // which is released once the lookup is done.
    CFStringRef text = CFStringCreateWithCString(nullptr, uid.c_str(), kCFStringEncodingUTF8);
    // Preset because the status of the property call is not looked at: when no device has the UID,
    // this value is what callers compare against.
    AudioObjectID device = kAudioObjectUnknown;
    UInt32 size = sizeof device;
    const AudioObjectPropertyAddress address{kAudioHardwarePropertyTranslateUIDToDevice,
                                             kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain};
    AudioObjectGetPropertyData(kAudioObjectSystemObject, &address, sizeof text, &text, &size, &device);
    CFRelease(text);
    return device;
}

// Passes each mix the configuration and resolves device identifiers to simulated devices; an
// output it was not told of is looked up by UID among all devices, as the system device
// manager lists every output (the aggregate output device among them).
class TestDelegate : public NVTSAudioEngineDelegate {
public:
    std::shared_ptr<NVTSEngineConfiguration> audioEngineWillApplyConfigurationToMixer(
        const std::shared_ptr<NVTSEngineConfiguration>& configuration, const std::string& mixerID) override
    {
        // Records the order in which the mixes ask, which LifeCycle compares with the order of the
        // configuration's outputs. The configuration goes back unchanged, so each mix works from
        // exactly what the test passed to the engine.
        applied.push_back(mixerID);
        return configuration;
    }
    std::shared_ptr<NVTSSystemDevice> GetSystemAudioInputWithIdentifier(const std::string& id) override
    {
        // An input that was not registered resolves to null; unlike outputs, there is no lookup
        // among the simulated devices.
        auto it = inputs.find(id);
        return it == inputs.end() ? nullptr : it->second;
    }
    std::shared_ptr<NVTSSystemDevice> GetSystemAudioOutputWithIdentifier(const std::string& id) override
    {
        // Registered outputs win over the UID lookup. When a device is replaced under the same
        // UID, its entry here must be replaced too, or the old object id would still be handed
        // out.
        auto it = outputs.find(id);
        if (it != outputs.end())
            return it->second;
        const AudioObjectID device = deviceForUID(id);
        if (device == kAudioObjectUnknown)
            return nullptr;
        // The device path is the object id as decimal text, the same form that the tests expect in
        // a renderer's kNVAVPropDevicePath. A new object is made on each call, so two lookups of
        // one device do not return the same pointer.
        return std::make_shared<NVTSSystemOutputDevice>(id, id, NVTSEngineItemTypeSystemDevice, false,
                                                        NVTSAudioOutputTerminalTypeSpeaker, std::to_string(device));
    }
    // Keyed by UID. SetUp, addOutput and useHostedDriver fill these maps; assigning to an existing
    // key replaces the device.
    std::map<std::string, std::shared_ptr<NVTSSystemDevice>> inputs, outputs;
    std::vector<std::string> applied;
};

// The RMS of one channel at one frequency (Goertzel), over interleaved stereo.
double toneLevel(const std::vector<float>& stereo, int channel, double frequency, double rate)
{
    // A sine of amplitude A over N frames gives a Goertzel magnitude of A * N / 2, so sqrt(2 *
    // power) / N is A / sqrt(2), its RMS. Amplitude 0.25119 reads 0.1776, or -15.01 dB. No frames
    // at all divide 0 by 0; the NaN stays NaN in dB() and fails near and less-than checks alike,
    // so tests that accept an empty capture ask for empty() first.
    const size_t frames = stereo.size() / 2;
    // The reading is exact when the window holds whole cycles. Half a second holds 500 cycles of
    // 1000 Hz and 220 of 440 Hz, at 48 kHz as at 96 kHz, so neither test tone leaks into the
    // other's reading.
    const double w = 2 * M_PI * frequency / rate;
    const double coefficient = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (size_t i = 0; i < frames; ++i) {
        const double s = stereo[2 * i + channel] + coefficient * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    return std::sqrt(2 * power) / double(frames);
}


// Interleaved stereo as a 32-bit float WAV file.
void writeWav(const std::string& path, const std::vector<float>& stereo, uint32_t rate = 48000)
{
    std::ofstream file(path, std::ios::binary);
    // Integers and samples are written in the machine's own byte order, so the header is valid WAV
    // on a little-endian host.
    auto u32 = [&](uint32_t v) { file.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { file.write(reinterpret_cast<const char*>(&v), 2); };
    const uint32_t bytes = uint32_t(stereo.size() * 4);
    file.write("RIFF", 4);
    // The RIFF size leaves out the first 8 bytes of the file: 44 bytes of header and the samples,
    // less 8, is 36 + bytes. Half a second at 48 kHz is 48000 floats or 192000 bytes, in a file of
    // 192044.
    u32(36 + bytes);
    file.write("WAVEfmt ", 8);
    u32(16);
    u16(3);  // IEEE float
    u16(2);
    u32(rate);
    // Bytes per second: two channels of 4 bytes make 8 per frame, so 48000 frames give 384000. The
    // next two fields are that frame size and the bits of one sample.
    u32(rate * 8);
    u16(8);
    u16(32);
    file.write("data", 4);
    u32(bytes);
    file.write(reinterpret_cast<const char*>(stereo.data()), std::streamsize(bytes));
}

// A command's standard output.
std::string run(const std::string& command)
{
    std::string text;
    // A command that cannot be started gives empty text. The callers notice: the sox test misses
    // its statistics line, and the Python level becomes 0 dB, which is neither near -15 dB nor
    // below -60 dB.
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) text += buffer;
        pclose(pipe);
    }
    return text;
}

// Python's Goertzel over the file's left channel: the tone's RMS in dB.
double pythonToneDB(const std::string& path, double frequency, int rate = 48000)
{
    // Works straight on the bytes: it drops the 44 header bytes that writeWav produces, unpacks
    // little-endian floats and takes every second one, the left channel. A WAV with further chunks
    // before its data would be misread. The script uses single quotes throughout because it is
    // passed to the shell within double quotes.
    const std::string script =
        "import sys,struct,math,wave\n"
        "d=open(sys.argv[1],'rb').read()[44:]\n"
        "x=struct.unpack('<%df'%(len(d)//4),d)[0::2]\n"
        "f=float(sys.argv[2]);c=2*math.cos(2*math.pi*f/float(sys.argv[3]));s1=s2=0.0\n"
        "for v in x:\n s=v+c*s1-s2;s2=s1;s1=s\n"
        "p=s1*s1+s2*s2-c*s1*s2\n"
        "print(20*math.log10(max(math.sqrt(2*p)/len(x),1e-12)))\n";
    // The path goes to the shell unquoted, so it must not contain spaces or characters the shell
    // interprets. The last two arguments are the tone's frequency and the sample rate, which the
    // script reads as argv[2] and argv[3].
    return std::atof(run("python3 -c \"" + script + "\" " + path + " " + std::to_string(frequency) + " " +
                           std::to_string(rate))
                           .c_str());
}

double dB(double value)
{
    // The floor keeps silence finite: 0 becomes -240 dB instead of minus infinity, and so still
    // passes the checks for a level below -60 dB.
    return 20 * std::log10(std::max(value, 1e-12));
}

class AudioEngineTest : public ::testing::Test {
protected:
    // Also called by hand from TwoRunsGiveIdenticalFiles, so it must bring a process that has
    // already run an engine back to the same starting point. It needs a live engine and delegate,
    // because it registers devices in the one and sets the delegate on the other.
    void SetUp() override
    {
        // The simulations are process-wide and outlive a test. They are cleared, and the blocks
        // still on the main queue run, before the driven clock is chosen and devices are added, so
        // nothing from the previous test meets the new devices.
        AppKitSimulation::reset();
        kit::reset();
        audio::reset();
        AudioToolboxSimulation::reset();
        DispatchSimulation::drainMainQueue();
        // From here device time moves when a test calls advanceClock. That is what lets the tests
        // check a 200 ms delay at 190 and 210 ms.
        audio::useDrivenClock();
        headphones = addOutput("headphones", audio::headphones());
        streamOut = addOutput(NVTSSharedNames::kStreamOutputUID,
                              audio::virtualDevice("Tessaro Stream", NVTSSharedNames::kStreamOutputUID));
        fxOut = addOutput("NorvaneTessaroMicrophoneFXOut",
                          audio::virtualDevice("Tessaro MicrophoneFX", "NorvaneTessaroMicrophoneFXOut"));
        auto mic = audio::usbMicrophone("Microphone", "mic");
        // One channel at the outputs' default rate. The single channel must reach both sides of
        // each stereo output at full level, which the end-to-end test checks per channel.
        mic.sampleRate = 48000;
        mic.inputChannels = 1;
        microphone = audio::addDevice(mic);
        // The sine is computed from the sample time and not from a running phase, so it has no
        // jump between cycles and does not depend on how many cycles ran before. The amplitude
        // 0.25119 is 10^(-12/20), a peak of -12 dBFS.
        audio::feedInput(microphone, [](float* frames, UInt32 count, UInt32 channels, Float64 sampleTime) {
            // Counting is set per thread, so it is switched on from inside the callback, on the
            // thread that feeds the input. Tests then expect a total of 0 allocations there.
            AllocationCounting::countOnThisThread(true);
            for (UInt32 f = 0; f < count; ++f)
                for (UInt32 c = 0; c < channels; ++c)
                    frames[size_t(f) * channels + c] =
                        float(0.25119 * std::sin(2 * M_PI * 1000.0 * (sampleTime + f) / 48000.0));
        });
        delegate->inputs["mic"] = std::make_shared<NVTSSystemInputDevice>(
            "mic", "Microphone", NVTSEngineItemTypeSystemDevice, false, NVTSAudioOutputTerminalTypeMicrophone,
            std::to_string(microphone));
        engine->SetDelegate(delegate);
        // Last, so that what setting up allocated is not charged to the test.
        AllocationCounting::resetTotal();
    }
    // The engine goes first, while its devices still exist; the application audio devices follow,
    // and the pump runs what both left on the main queue before the simulations are cleared.
    // Afterwards engine is null, so code that calls this by hand must make a new one before SetUp,
    // or before the fixture tears down again.
    void TearDown() override
    {
        engine->SetLevelMeteringEnabled(false);
        engine.reset();
        NVTSDeviceObserverAppAudio::DeactiveAllAppAudioDevices();
        pump();
        audio::reset();
        kit::reset();
        audio::useRealTime();
        AppKitSimulation::reset();
        NVAVDeferredLog::Flush();
        // Set by useHostedDriver alone; other tests have no folder to remove.
        if (!driverFolder.empty())
            std::filesystem::remove_all(driverFolder);
    }
    // A file in the test's own temporary folder (kept for a look when the test fails).
    std::string file(const std::string& name) const { return folder.file(name); }
    AudioObjectID addOutput(const std::string& id, audio::DeviceSpec spec, Float64 rate = 48000)
    {
        // The id is used as the device's UID, as the delegate's key and as the identifier in
        // configurations, so all three agree whatever UID the specification came with.
        spec.sampleRate = rate;
        spec.uid = id;
        const AudioObjectID device = audio::addDevice(spec);
        // Adding an output again under an id used before points the delegate at the new object id,
        // which AnOutputChangeKeepsTheRendererOnTheOutputsDevice depends on.
        delegate->outputs[id] = std::make_shared<NVTSSystemOutputDevice>(
            id, id, NVTSEngineItemTypeSystemDevice, false, NVTSAudioOutputTerminalTypeHeadphones, std::to_string(device));
        // Turns allocation counting on for the thread that runs this device's cycles. Devices that
        // come from the hosted driver do not pass through here.
        audio::onEveryCycle(device, [] { AllocationCounting::countOnThisThread(true); });
        return device;
    }
    // The three mixes: the microphone everywhere, the application muted in the effects mix.
    std::shared_ptr<NVTSEngineConfiguration> threeMixes(bool withApplication)
    {
        // A fresh configuration on each call, so a test may remove outputs or add filters without
        // touching one the engine was given earlier.
        auto configuration = std::make_shared<NVTSEngineConfiguration>();
        auto mic = std::make_shared<NVTSInputConfiguration>("mic", "Microphone", NVTSEngineItemTypeSystemDevice);
        configuration->insertInput(mic, 0);
        if (withApplication) {
            auto app = std::make_shared<NVTSInputConfiguration>("com.example.player", "Player",
                                                                NVTSEngineItemTypeApplicationAudio);
            // Muted in one mix out of three: the effects output has to stay clear of the 440 Hz
            // tone while the other two carry it.
            app->SetMutedForMixer(true, kFX);
            configuration->insertInput(app, 1);
        }
        // The positions matter to callers: removeOutputAtIndex(0) takes away the local mix and
        // removeOutputAtIndex(1) the stream mix. The order local, stream, effects is also the one
        // in which LifeCycle expects the delegate to be asked.
        configuration->insertOutput("headphones", "Headphones", NVTSEngineItemTypeSystemDevice, kLocal,
                                    NVTSAudioOutputTerminalTypeHeadphones, 0);
        configuration->insertOutput(NVTSSharedNames::kStreamOutputUID, "Stream", NVTSEngineItemTypeVirtualDevice,
                                    kStream, NVTSAudioOutputTerminalTypeSpeaker, 1);
        configuration->insertOutput("NorvaneTessaroMicrophoneFXOut", "MicrophoneFX", NVTSEngineItemTypeVirtualDevice,
                                    kFX, NVTSAudioOutputTerminalTypeSpeaker, 2);
        return configuration;
    }
    void pump()
    {
        // Handles what is ready and does not wait, with a timeout of 0. Work that other threads or
        // the engine leave for the main thread has no effect until a test pumps, so a check on
        // such work needs a pump after the clock has moved.
        CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, false);
        DispatchSimulation::drainMainQueue();
    }
    // Plays for the time, then the last half second of each device's output; what was on its
    // way when the call came is left out.
    std::map<AudioObjectID, std::vector<float>> play(uint64_t ms)
    {
        // EXPECT and not ASSERT, because a gtest ASSERT returns without a value and this function
        // has one to return. The run-in takes 20 + 80 = 100 ms before capturing starts, so
        // play(500) moves the clock by 600 ms in all.
        EXPECT_TRUE(audio::advanceClock(20 * kMs));
        pump();  // the first application blocks set the converters' rate on the main run loop
        EXPECT_TRUE(audio::advanceClock(80 * kMs));
        for (AudioObjectID device : {headphones, streamOut, fxOut})
            audio::captureOutput(device, 48000 * 4);
        EXPECT_TRUE(audio::advanceClock(ms * kMs));
        pump();
        std::map<AudioObjectID, std::vector<float>> heard;
        for (AudioObjectID device : {headphones, streamOut, fxOut}) {
            auto all = audio::capturedOutput(device);
            // At most 24000 stereo frames, half a second at 48 kHz. With play(500) that is the
            // whole capture; with longer times the start, where a change may still be settling, is
            // dropped. A shorter capture is returned whole, and a test that needs the full length
            // checks the size.
            const size_t tail = std::min<size_t>(all.size(), 2 * 24000);
            heard[device] = std::vector<float>(all.end() - long(tail), all.end());
        }
        return heard;
    }
    // The stream and effects outputs become the hosted driver's devices (the simulated twins go);
    // the test then acts as the program, pid 7101.
    void useHostedDriver()
    {
        // The process id in the name keeps test programs that run at the same time out of each
        // other's folder; the removal below clears what an earlier process with the same id may
        // have left.
        driverFolder =
            (std::filesystem::temp_directory_path() / ("tessaro-engine-driver-" + std::to_string(getpid()))).string();
        std::filesystem::remove_all(driverFolder);
        // The simulated twins have the UIDs that the driver's devices are looked up by below, so
        // they must be gone before the driver is hosted, or the lookup could find the wrong
        // device.
        audio::removeDevice(streamOut);
        audio::removeDevice(fxOut);
        std::string error;
        // An ASSERT in a helper leaves the helper and not the test. Callers therefore ask
        // HasFatalFailure() straight after the call and return.
        ASSERT_TRUE(audio::hostDriver(PathFromProgram(TESSARO_VIRTUAL_AUDIO_MODULE), driverFolder, &error)) << error;
        audio::actAsProcess(7101, "com.norvane.Tessaro");
        streamOut = deviceForUID(NVTSSharedNames::kStreamOutputUID);
        fxOut = deviceForUID("NorvaneTessaroMicrophoneFXOut");
        ASSERT_NE(streamOut, kAudioObjectUnknown);
        ASSERT_NE(fxOut, kAudioObjectUnknown);
        // SetUp registered the twins under the same UIDs and the delegate prefers registered
        // entries, so these must be overwritten with the driver's object ids.
        for (const auto& [uid, device] :
             {std::pair<std::string, AudioObjectID>{NVTSSharedNames::kStreamOutputUID, streamOut},
              {"NorvaneTessaroMicrophoneFXOut", fxOut}})
            delegate->outputs[uid] = std::make_shared<NVTSSystemOutputDevice>(
                uid, uid, NVTSEngineItemTypeSystemDevice, false, NVTSAudioOutputTerminalTypeHeadphones,
                std::to_string(device));
    }
    std::shared_ptr<NVTSAudioGraphMixer> mixer(const std::string& id)
    {
        // Null when the engine has no mixer with the identifier, or one of another class. Tests
        // dereference the result directly, so they call this for mixes their current configuration
        // contains.
        return std::dynamic_pointer_cast<NVTSAudioGraphMixer>(engine->GetMixerWithIdentifier(id));
    }

    // A gtest fixture is built anew for each test, so each test gets its own delegate and engine.
    // The fixture keeps its own reference to the delegate and so can add devices after the engine
    // has been given it.
    std::shared_ptr<TestDelegate> delegate = std::make_shared<TestDelegate>();
    std::shared_ptr<NVTSAudioEngine> engine = std::make_shared<NVTSAudioEngine>();
    // Object ids of the simulated devices, set in SetUp. useHostedDriver replaces streamOut and
    // fxOut, so a test must not copy them before calling it.
    AudioObjectID headphones = 0, streamOut = 0, fxOut = 0, microphone = 0;
    std::string driverFolder;
    TestOutputFolder folder{"tessaro-engine-test"};
};

TEST(AudioMixerBase, BookkeepingOfSlotsOutputsAndLevels) {
    NVTSAudioMixerBase mixer("m", "com.norvane.mix.local");
    EXPECT_EQ(mixer.GetFreeMixerNodeSlot(), 0);
    // A new mixer already has nodes in its slots, placeholders that answer to the identifier
    // "fake". They count as free, and the enumeration further down does not visit them.
    EXPECT_EQ(mixer.GetMixerNodeWithID("fake"), mixer.GetMixerNodes()[0]);
    int64_t in = 0, mix = 0, out = 0;
    mixer.GetBufferSizeMSec(in, mix, out);
    EXPECT_EQ((std::vector<int64_t>{in, mix, out}), (std::vector<int64_t>{30, 30, 30}));
    EXPECT_FALSE(mixer.GetOutput());
    EXPECT_FALSE(mixer.GetMonitoringOutput());

    // With no output there is nothing to set a level on. The refused 0.5 is not remembered either:
    // the output created next starts at 1.0.
    EXPECT_EQ(mixer.SetMixerOutputLevel(0.5).GetCode(), NVAVResult::ErrNotInitialized);
    mixer.SetOutputIdentifier("X", NVTSEngineItemTypeSystemDevice);
    auto x = mixer.GetOutput();
    ASSERT_TRUE(x);
    EXPECT_EQ(x->GetOutputLevel(), 1.0);
    EXPECT_EQ(mixer.SetMixerOutputLevel(0.3).GetCode(), NVAVResult::Ok);
    mixer.SetMixerOutputMute(true);
    mixer.SetOutputIdentifier("X", NVTSEngineItemTypeSystemDevice);
    EXPECT_EQ(mixer.GetOutput(), x);  // same identifier: kept
    // Input, mix and output, in the order GetBufferSizeMSec returns them. The new output size of
    // 40 does not reach Y, which copies the 30 that X still has, but the monitoring output made
    // later starts with it.
    mixer.SetBufferSizeMSec(10, 20, 40);
    mixer.SetOutputIdentifier("Y", NVTSEngineItemTypeSystemDevice);
    auto y = mixer.GetOutput();
    EXPECT_EQ(y->GetIdentifier(), "Y");
    // Level and mute belong to the mix and not to the device, so an output change carries 0.3 and
    // the mute over. Without that, picking another device would suddenly play at full volume.
    EXPECT_EQ(y->GetOutputLevel(), 0.3);
    EXPECT_TRUE(y->GetOutputMute());
    // The qualified call bypasses the override in NVTSAudioOutput and reads the value that the
    // base class stores.
    EXPECT_EQ(y->NVTSAudioOutputBase::GetBufferSizeMSec(), 30);  // taken over from X
    mixer.SetOutputIdentifier("", NVTSEngineItemTypeSystemDevice);
    EXPECT_FALSE(mixer.GetOutput());

    mixer.SetMonitorIdentifier("M");
    auto monitor = mixer.GetMonitoringOutput();
    // The state is 2 while a monitoring device is set and 0 once an empty identifier has removed
    // it.
    EXPECT_EQ(mixer.GetMonitorState(), 2);
    mixer.SetMonitorIdentifier("M");
    // The test still holds the first monitor, so its address cannot be reused and the pointer
    // comparison really shows a new object.
    EXPECT_NE(mixer.GetMonitoringOutput(), monitor);  // replaced even with the same identifier
    EXPECT_EQ(mixer.GetMonitoringOutput()->NVTSAudioOutputBase::GetBufferSizeMSec(), 40);
    mixer.SetMonitorIdentifier("");
    EXPECT_EQ(mixer.GetMonitorState(), 0);

    // No start without inputs; the base's level queries have no reading and leave meters alone.
    EXPECT_EQ(mixer.StartMixing(NVAVTimestamp(0)).GetCode(), NVAVResult::ErrNotInitialized);
    EXPECT_FALSE(mixer.IsAudioUnitRunning());
    mixer.SetOutputIdentifier("Z", NVTSEngineItemTypeSystemDevice);
    mixer.UpdateAudioLevels();
    EXPECT_EQ(mixer.GetOutput()->GetVULevelChannel1(), 0.0);
    int visited = 0;
    // The callback counts before it asks to stop, so a single visited placeholder would already
    // show as 1.
    mixer.EnumerateMixerNodes([&](const auto&, bool* stop) { ++visited; *stop = true; });
    EXPECT_EQ(visited, 0);  // placeholders only
    // Renaming an identifier that no node has counts as done and not as an error.
    EXPECT_EQ(mixer.ChangeMixerNodeInputID("none", "other").GetCode(), NVAVResult::Ok);

    // A secondary output in the configuration: the aggregate device, reached in one replacement
    // and kept over an unchanged update.
    auto configuration = std::make_shared<NVTSEngineConfiguration>();
    // insertOutput returns a weak pointer; locking it gives the object inside the configuration.
    // Changes to it below are therefore seen by the next update with the same configuration.
    auto output = configuration->insertOutput("X", "X", NVTSEngineItemTypeSystemDevice, "com.norvane.mix.local",
                                              NVTSAudioOutputTerminalTypeSpeaker, 0).lock();
    // The base mixer accepts a secondary output for the local mix here. In the engine's mixers the
    // local mix ignores one, which ASecondaryOutputFromTheConfiguration checks.
    output->mSecondaryOutputID = "S";
    mixer.updateWithConfiguration(configuration);
    auto aggregate = mixer.GetOutput();
    EXPECT_EQ(aggregate->GetIdentifier(), NVTSSharedNames::kAggregateOutputUID);
    mixer.updateWithConfiguration(configuration);
    EXPECT_EQ(mixer.GetOutput(), aggregate);
    output->mSecondaryOutputID.clear();
    mixer.updateWithConfiguration(configuration);
    EXPECT_EQ(mixer.GetOutput()->GetIdentifier(), "X");
}

TEST_F(AudioEngineTest, AnOutputOpensItsRendererOnTheDevice) {
    NVAVManager* manager = NVAVManager::GetNVAVManager();
    // Counts what the process-wide manager has registered, with no unit given to narrow it down.
    // Later checks compare with the count taken at the start, so sinks that exist for other
    // reasons do not matter.
    const auto registered = [&] { return manager->GetActiveSinks(std::shared_ptr<NVAVUnit>()).size(); };
    const size_t before = registered();
    {
        NVTSAudioOutput output("headphones", "headphones", kLocal);
        EXPECT_FALSE(output.GetSink());
        // Set while there is no renderer yet: the output keeps both values, and starting it
        // applies them to the new sink, as the property checks below show.
        output.SetOutputMute(true);
        output.SetOutputLevel(0.4);
        EXPECT_TRUE(output.AudioUnitStart(NVAVTimestamp(0)).Succeeded());
        auto sink = output.GetSink();
        ASSERT_TRUE(sink);
        EXPECT_EQ(sink->GetSinkType(), NVAVSinkTypeAudioRenderer);
        EXPECT_EQ(registered(), before + 1);
        EXPECT_EQ(sink->GetUnitState(), NVAVUnitStateRunning);
        EXPECT_EQ(sink->GetStringProperty(kNVAVPropDevicePath), std::to_string(headphones));
        EXPECT_TRUE(sink->GetBoolProperty(kNVAVPropAudioMute));
        EXPECT_EQ(sink->GetDoubleProperty(kNVAVPropAudioVolume), 0.4);
        output.SetBufferSizeMSec(64);
        EXPECT_EQ(sink->GetIntProperty(kNVAVPropAudioBufferSizeMs), 64);
        EXPECT_EQ(output.GetBufferSizeMSec(), 64);
        // Moves the renderer that is already running: the sink pointer taken before the change
        // reports the new device.
        output.SetHardwareID(NVTSSharedNames::kStreamOutputUID);
        EXPECT_EQ(sink->GetStringProperty(kNVAVPropDevicePath), std::to_string(streamOut));
        output.SetHardwareID("nowhere");  // logged; the old device stays
        EXPECT_EQ(sink->GetStringProperty(kNVAVPropDevicePath), std::to_string(streamOut));
        // The test's own pointer keeps the sink alive after the output lets go of it. That makes
        // it possible to see that stopping uninitialises and unregisters the sink, and does not
        // merely drop it.
        output.AudioUnitStop();
        EXPECT_FALSE(output.GetSink());
        EXPECT_EQ(sink->GetUnitState(), NVAVUnitStateUninitialized);
        EXPECT_EQ(registered(), before);
    }
    // An unknown device: initialised, not running; the output's end removes it.
    std::shared_ptr<NVAVSink> left;
    {
        NVTSAudioOutput output("nowhere", "nowhere", kLocal);
        // The start fails but leaves a registered, paused sink behind, so a failed start still has
        // something to clean up. The output's destructor does it, without a call to AudioUnitStop.
        EXPECT_EQ(output.AudioUnitStart(NVAVTimestamp(0)).GetCode(), NVAVResult::ErrUnknown);
        left = output.GetSink();
        ASSERT_TRUE(left);
        EXPECT_EQ(left->GetUnitState(), NVAVUnitStatePaused);
    }
    EXPECT_EQ(left->GetUnitState(), NVAVUnitStateUninitialized);
    EXPECT_EQ(registered(), before);

    // Three output changes of a running mix leave one registered renderer; removing the output
    // leaves none.
    struct RunningMixer : NVTSAudioMixerBase {
        using NVTSAudioMixerBase::NVTSAudioMixerBase;
        void MarkRunning() { mAudioUnitRunning = true; }
    } mixer("m", kLocal);
    mixer.MarkRunning();
    // Going back to the headphones at the end makes a renderer for a device that had one before.
    // One that was left registered on the first pass would bring the count to before + 2.
    for (const char* uid : {"headphones", NVTSSharedNames::kStreamOutputUID, "headphones"}) {
        mixer.SetOutputIdentifier(uid, NVTSEngineItemTypeSystemDevice);
        ASSERT_TRUE(mixer.GetOutput()->GetSink()) << uid;
        EXPECT_EQ(mixer.GetOutput()->GetSink()->GetUnitState(), NVAVUnitStateRunning) << uid;
        EXPECT_EQ(registered(), before + 1) << uid;
    }
    mixer.SetOutputIdentifier("", NVTSEngineItemTypeSystemDevice);
    EXPECT_EQ(registered(), before);
}

// A running mix's output follows the configuration: the renderer sink is on the output's device
// after each change (for one that follows the system's default, on the device it names), also
// when the device came back under a new object id with the same UID; the
// output's hardware id stays the device's UID (the configuration's device path is its object id);
// and nothing is logged as failed on the way.
TEST_F(AudioEngineTest, AnOutputChangeKeepsTheRendererOnTheOutputsDevice) {
    struct RunningMixer : NVTSAudioMixerBase {
        using NVTSAudioMixerBase::NVTSAudioMixerBase;
        void MarkRunning() { mAudioUnitRunning = true; }
    } mixer("m", kLocal);
    mixer.MarkRunning();
    // Builds a configuration with a single output, whose identifier is the UID and whose device
    // path is the object id. A test can so change one and keep the other.
    const auto configured = [](const std::string& uid, AudioObjectID device) {
        auto configuration = std::make_shared<NVTSEngineConfiguration>();
        auto output = configuration->insertOutput(uid, uid, NVTSEngineItemTypeSystemDevice, kLocal,
                                                  NVTSAudioOutputTerminalTypeHeadphones, 0).lock();
        output->SetDevicePath(std::to_string(device));
        return configuration;
    };
    const auto sinkDevice = [&] {
        auto sink = mixer.GetOutput() ? mixer.GetOutput()->GetSink() : nullptr;
        // Text in place of an empty value, so that a failed comparison tells a missing renderer
        // from one on the wrong device.
        return sink ? sink->GetStringProperty(kNVAVPropDevicePath) : std::string("no sink");
    };
    LogCapture lines;
    mixer.updateWithConfiguration(configured("headphones", headphones));
    EXPECT_EQ(sinkDevice(), std::to_string(headphones));
    mixer.updateWithConfiguration(configured(NVTSSharedNames::kStreamOutputUID, streamOut));
    EXPECT_EQ(sinkDevice(), std::to_string(streamOut));
    // The configuration gave the object id as the device path, yet the hardware id has to stay the
    // UID: object ids change when a device comes back, UIDs do not.
    EXPECT_EQ(mixer.GetOutput()->GetHardwareID(), NVTSSharedNames::kStreamOutputUID);

    // An output that follows the system's default: on the device its identifier names.
    mixer.updateWithConfiguration(
        configured(NVTSSharedNames::kStreamOutputUID + std::string(NVTSSharedNames::kSystemDefaultDeviceSuffix), streamOut));
    EXPECT_EQ(sinkDevice(), std::to_string(streamOut));

    mixer.updateWithConfiguration(configured("headphones", headphones));
    // The mix is on the headphones while they vanish. Adding them again gives a new object id
    // under the old UID and also updates the delegate's entry.
    ASSERT_TRUE(audio::removeDevice(headphones));
    const AudioObjectID back = addOutput("headphones", audio::headphones());
    ASSERT_NE(back, headphones);
    // The identifier equals the current output's, and the device path alone differs. A mixer that
    // kept its output whenever the identifier matched would leave the renderer on the removed
    // device.
    mixer.updateWithConfiguration(configured("headphones", back));
    EXPECT_EQ(sinkDevice(), std::to_string(back)) << "the renderer follows the device that has the UID now";
    EXPECT_EQ(lines.count("is not present"), 0);
    EXPECT_EQ(lines.count("non-existing renderer"), 0);
    mixer.SetOutputIdentifier("", NVTSEngineItemTypeSystemDevice);
}

namespace {

// Watches the level loop's "stop level metering" lines; at the first one it switches metering
// back on from inside the loop's last pass, before that pass has finished stopping.
struct MeteringRace {
    static MeteringRace& get()
    {
        // One shared object, because the debug callback is a plain function and the test registers
        // it without a context pointer.
        static MeteringRace race;
        return race;
    }
    static void onLine(void*, int, const char* line, int length)
    {
        MeteringRace& race = get();
        // The callback sees every line that reaches it, from whatever thread logs; lines other
        // than the loop's stop message are ignored.
        if (std::string(line, size_t(length)).find("stop level metering") == std::string::npos)
            return;
        // Counted after the re-arm: the test reads the switch as soon as it sees the count.
        NVTSAudioEngine* engine = race.engine.load();
        // The exchange lets the first stop line alone switch metering back on. At the second,
        // rearmed is already true, so the loop is left to end and the line is just counted.
        if (engine != nullptr && !race.rearmed.exchange(true))
            engine->SetLevelMeteringEnabled(true);
        race.stops.fetch_add(1);
    }
    // Moves the clock on until the count of stop lines is reached (the passes run on the
    // engine's own queue); false when it is not within about two seconds.
    bool waitForStops(int count)
    {
        // Up to 400 rounds of 5 ms move the driven clock by 2000 ms. The 1 ms sleep gives the
        // engine's queue real time to run its passes, which the driven clock does not provide.
        for (int i = 0; i < 400 && stops.load() < count; ++i) {
            if (!audio::advanceClock(5 * kMs))
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return stops.load() >= count;
    }
    // Written by the test's thread and read in the callback on another, hence the atomics. The
    // pointer does not own the engine, so the test clears it again before the engine goes.
    std::atomic<NVTSAudioEngine*> engine{nullptr};
    std::atomic<int> stops{0};
    std::atomic<bool> rearmed{false};
};

}  // namespace

TEST_F(AudioEngineTest, MeteringSwitchedBackOnAsItsLoopStopsKeepsALoopRunning) {
    engine->updateWithConfiguration(threeMixes(false));
    ASSERT_EQ(engine->StartMixing().GetCode(), NVAVResult::Ok);
    MeteringRace& race = MeteringRace::get();
    // The object is shared by the whole process, so counts from an earlier run of this test have
    // to be cleared. The engine is stored before the callback is registered, since a stop line
    // that found no engine would not switch metering back on.
    race.stops = 0;
    race.rearmed = false;
    race.engine = engine.get();
    dbgsetcallback(&MeteringRace::onLine, nullptr);
    dbgcommand("callback");

    ASSERT_EQ(engine->SetLevelMeteringEnabled(true).GetCode(), NVAVResult::Ok);
    // Lets the loop make some passes first, so that switching off ends a loop that is really
    // running.
    ASSERT_TRUE(audio::advanceClock(100 * kMs));
    ASSERT_EQ(engine->SetLevelMeteringEnabled(false).GetCode(), NVAVResult::Ok);
    // The stop line comes from the loop's last pass. At that moment the callback asks for metering
    // again, while the loop is still on its way out: the engine must then either keep this loop or
    // start another.
    const bool firstStop = race.waitForStops(1);
    EXPECT_TRUE(firstStop);
    EXPECT_TRUE(engine->GetLevelMeteringEnabled()) << "switched back on during the last pass";
    // A loop still runs: switching off again ends it with a second stop line.
    ASSERT_TRUE(audio::advanceClock(100 * kMs));
    ASSERT_EQ(engine->SetLevelMeteringEnabled(false).GetCode(), NVAVResult::Ok);
    // If the request had been lost, the flag would be on with no loop behind it. Switching off
    // would then log nothing, the count would stay at 1 and this wait would run out.
    EXPECT_TRUE(race.waitForStops(2)) << "metering was left on with no loop running";

    // The callback is unhooked before the engine pointer is cleared, and both before mixing stops,
    // so lines logged while stopping do not reach the shared object.
    dbgcommand("nocallback");
    dbgsetcallback(nullptr, nullptr);
    race.engine = nullptr;
    engine->StopMixing();
}

TEST_F(AudioEngineTest, LifeCycle) {
    // Idle: nothing runs, level metering is refused, the activity is not held.
    EXPECT_EQ(engine->StartMixing().GetCode(), NVAVResult::Ok);  // no mixer
    EXPECT_FALSE(engine->GetIsMixing());
    EXPECT_EQ(AppKitSimulation::activeActivityCount(), 0);
    EXPECT_EQ(engine->SetLevelMeteringEnabled(true).GetCode(), NVAVResult::ErrInvalidState);

    auto configuration = threeMixes(false);
    engine->updateWithConfiguration(configuration);
    EXPECT_EQ(delegate->applied, (std::vector<std::string>{kLocal, kStream, kFX}));
    ASSERT_TRUE(mixer(kLocal) && mixer(kStream) && mixer(kFX));
    // Applying a configuration creates the mixers without graphs. A graph exists from the start of
    // mixing until its stop, and the text form of a mixer without one is an empty block.
    EXPECT_FALSE(mixer(kLocal)->GetAudioGraph());
    EXPECT_EQ(mixer(kStream)->GetD2DescriptionString(),
              "NVTSAudioGraphMixer_com_norvane_mix_stream: Mixer com_norvane_mix_stream {\n}\n");

    EXPECT_EQ(engine->StartMixing().GetCode(), NVAVResult::Ok);
    EXPECT_TRUE(engine->GetIsMixing());
    EXPECT_EQ(AppKitSimulation::activeActivityCount(), 1);
    auto local = mixer(kLocal);
    auto relay = std::dynamic_pointer_cast<NVTSAudioEngineGraphRelay>(local->GetAudioGraph());
    ASSERT_TRUE(relay);
    EXPECT_TRUE(relay->GetPrimaryGraph()->isRunning());
    // Asking a running mix to start again reports that nothing changed and does not fail, so
    // callers need not check first.
    EXPECT_EQ(local->AudioUnitStart(NVAVTimestamp(0)).GetCode(), NVAVResult::OkNoDataChanged);
    EXPECT_EQ(engine->StartMixing().GetCode(), NVAVResult::Ok);  // already mixing
    // Position 0 means that the engine's text begins with the local mix, the first in the
    // configuration.
    EXPECT_EQ(engine->GetD2DescriptionString().find("NVTSAudioGraphMixer_com_norvane_mix_local"), 0u);

    // Metering runs on the host clock and stops while idle too.
    EXPECT_EQ(engine->SetLevelMeteringEnabled(true).GetCode(), NVAVResult::Ok);
    ASSERT_TRUE(audio::advanceClock(200 * kMs));
    engine->StopMixing();
    EXPECT_FALSE(engine->GetIsMixing());
    EXPECT_EQ(AppKitSimulation::activeActivityCount(), 0);
    EXPECT_FALSE(local->GetAudioGraph());
    EXPECT_FALSE(local->IsAudioUnitRunning());
    // Switching off works while idle although switching on is refused. Otherwise metering that was
    // on when mixing stopped could not be ended.
    EXPECT_EQ(engine->SetLevelMeteringEnabled(false).GetCode(), NVAVResult::Ok);
    EXPECT_FALSE(engine->GetLevelMeteringEnabled());
    engine->StopMixing();  // idle: nothing

    // A configuration without the stream mix drops that mixer; the others stay the same objects.
    configuration->removeOutputAtIndex(1);
    engine->updateWithConfiguration(configuration);
    EXPECT_FALSE(engine->GetMixerWithIdentifier(kStream));
    // Same pointer, so applying the reduced configuration reused the mixer. Rebuilding it would
    // interrupt a mix whose settings had not changed.
    EXPECT_EQ(mixer(kLocal), local);
    // Mutes are forwarded only while mixing; monitor identifiers round-trip.
    engine->SetMonitorIdentifierForMixerWithID("X", kLocal);
    EXPECT_EQ(engine->GetMonitorIdentifierForMixerWithID(kLocal), "X");
    engine->RemoveMonitorDeviceForMixerWithID(kLocal);
    EXPECT_EQ(engine->GetMonitorIdentifierForMixerWithID(kLocal), "");
    // Starting from 5 shows that the call writes both values even for an unknown mix; had it left
    // them alone, the sum would be 10.
    double left = 5, right = 5;
    engine->GetCurrentSoundLevel("mic", "no such mix", left, right);
    EXPECT_EQ(left + right, 0.0);
    // While mixing a new mix starts at once.
    ASSERT_EQ(engine->StartMixing().GetCode(), NVAVResult::Ok);
    // This configuration brings the stream mix back. Its mixer is new, yet it already has a graph
    // without another call to StartMixing.
    engine->updateWithConfiguration(threeMixes(false));
    ASSERT_TRUE(mixer(kStream));
    EXPECT_TRUE(mixer(kStream)->GetAudioGraph());
    ASSERT_TRUE(audio::advanceClock(50 * kMs));
    pump();
    EXPECT_EQ(AllocationCounting::total(), 0);
}

TEST_F(AudioEngineTest, TheThreeMixesPlayEndToEnd) {
    kit::Audio tone;
    // The application plays 440 Hz and the microphone 1000 Hz at the same level. The sources can
    // therefore be told apart in each output, and a missing, doubled or wrongly muted one shows at
    // its own frequency.
    tone.signal = kit::Signal::Tone;
    tone.toneFrequency = 440;
    tone.toneAmplitude = 0.25119f;  // -12 dBFS
    audio::setDefaultDevice(kAudioHardwarePropertyDefaultOutputDevice, headphones);
    kit::launchApplication({"com.example.player", "Player"}, tone);
    pump();
    engine->updateWithConfiguration(threeMixes(true));
    ASSERT_EQ(engine->StartMixing().GetCode(), NVAVResult::Ok);
    auto heard = play(2000);
    EXPECT_EQ(AllocationCounting::total(), 0);
    // The RMS of a -12 dBFS sine lies 3.01 dB below its peak, at -15.01 dB. A source mixed in
    // twice would read about 6 dB higher, far outside the 0.5 dB allowed.
    const double expected = dB(0.25119 / std::sqrt(2.0));  // -12 dBFS peak
    for (AudioObjectID device : {headphones, streamOut, fxOut}) {
        SCOPED_TRACE(device);
        ASSERT_GE(heard[device].size(), 2u * 24000);
        for (int channel : {0, 1}) {
            EXPECT_NEAR(dB(toneLevel(heard[device], channel, 1000, 48000)), expected, 0.5);
            if (device == fxOut)
                EXPECT_LT(dB(toneLevel(heard[device], channel, 440, 48000)), -60);  // muted there
            else
                EXPECT_NEAR(dB(toneLevel(heard[device], channel, 440, 48000)), expected, 0.5);
        }
    }
    // The outputs as WAV files, judged by sox and Python too.
    const std::map<std::string, AudioObjectID> files{
        {"mixes-headphones.wav", headphones}, {"mixes-stream.wav", streamOut}, {"mixes-microphonefx.wav", fxOut}};
    for (const auto& [name, device] : files) writeWav(file(name), heard[device]);
    // sox writes its statistics to standard error, so they are redirected into the pipe. The
    // effects file is used because it should hold one tone: the rough frequency is a single
    // estimate for the whole signal and would not be 1000 Hz with the 440 Hz tone in it.
    const std::string stat = run("sox " + file("mixes-microphonefx.wav") + " -n remix 1 stat 2>&1");
    const size_t rough = stat.find("Rough   frequency:");
    ASSERT_NE(rough, std::string::npos) << "sox gave no statistics";
    // The label "Rough   frequency:" has 18 characters, so the number begins after them; atof
    // skips the spaces in front of it.
    EXPECT_NEAR(std::atof(stat.c_str() + rough + 18), 1000, 20);
    EXPECT_NEAR(pythonToneDB(file("mixes-headphones.wav"), 440), expected, 0.5);
    EXPECT_NEAR(pythonToneDB(file("mixes-stream.wav"), 1000), expected, 0.5);
    EXPECT_LT(pythonToneDB(file("mixes-microphonefx.wav"), 440), -60);
    double left = 0, right = 0;
    engine->GetCurrentSoundLevel("mic", kLocal, left, right);
    // A display level and not an amplitude: -15.01 dB on a scale where -50 dB is 0 and 0 dB is 1
    // gives (-15.01 + 50) / 50 = 0.70.
    EXPECT_NEAR(left, 0.70, 0.01);

    // Each case names one change and the one output it may affect. The loop checks the other two
    // as well, so a change that leaks into a neighbouring mix fails.
    struct Change {
        const char* name;
        std::function<void()> apply;
        AudioObjectID device;
        double offset;  // dB, or NaN for silence
    } changes[] = {
        {"microphone volume 0.5 in the stream mix", [&] { mixer(kStream)->SetGainForInputWithIdentifier("mic", 0.5); },
         streamOut, -9.63},
        {"stream output 0.5", [&] { engine->SetOutputVolumeForMixerWithID(kStream, 0.5); }, streamOut, -6.02},
        {"stream output muted",
         [&] {
             // The output to mute is found from a configuration object made just for the call,
             // with the device and mix identifiers filled in and no name.
             engine->SetMuteForOutput(true, std::make_shared<NVTSOutputConfiguration>(
                                                NVTSSharedNames::kStreamOutputUID, "", NVTSEngineItemTypeVirtualDevice, kStream));
         },
         streamOut, NAN},
        {"microphone muted in the monitor mix", [&] { mixer(kLocal)->SetMuteForInput("mic", true, 1.0); }, headphones,
         NAN},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.name);
        // Gains and mutes set directly on a mixer belong to the running mix, so each one that a
        // case may have touched is put back. Without this the offsets of successive cases would
        // add up.
        engine->updateWithConfiguration(threeMixes(true));  // back to the set-up
        mixer(kStream)->SetGainForInputWithIdentifier("mic", 1.0);
        engine->SetOutputVolumeForMixerWithID(kStream, 1.0);
        mixer(kStream)->SetMixerOutputMute(false);
        mixer(kLocal)->SetMuteForInput("mic", false, 1.0);
        change.apply();
        auto after = play(500);
        for (AudioObjectID device : {headphones, streamOut, fxOut}) {
            const double level = dB(toneLevel(after[device], 0, 1000, 48000));
            if (device != change.device)
                EXPECT_NEAR(level, expected, 0.5) << "device " << device;
            else if (std::isnan(change.offset))
                EXPECT_LT(level, -60) << "device " << device;
            else
                EXPECT_NEAR(level, expected + change.offset, 0.5) << "device " << device;
        }
    }
    EXPECT_EQ(AllocationCounting::total(), 0);
}

// Whether the device's streams of the direction are active (kAudioStreamPropertyIsActive).
bool streamsActive(AudioObjectID device, bool input)
{
    const AudioObjectPropertyAddress streamsAddress{
        kAudioDevicePropertyStreams, input ? kAudioObjectPropertyScopeInput : kAudioObjectPropertyScopeOutput,
        kAudioObjectPropertyElementMain};
    // Room for one stream id, so this looks at a single stream of the direction. The active flag
    // belongs to the stream and not to the device, hence the second query on the object found
    // here.
    AudioStreamID stream = 0;
    UInt32 size = sizeof stream;
    EXPECT_EQ(AudioObjectGetPropertyData(device, &streamsAddress, 0, nullptr, &size, &stream), 0);
    const AudioObjectPropertyAddress active{kAudioStreamPropertyIsActive, kAudioObjectPropertyScopeGlobal,
                                            kAudioObjectPropertyElementMain};
    UInt32 value = 0;
    // The size is both input and output of the property call, so it is set again after the first
    // call has written to it.
    size = sizeof value;
    EXPECT_EQ(AudioObjectGetPropertyData(stream, &active, 0, nullptr, &size, &value), 0);
    return value != 0;
}

// What rests: an output while no channel of its mix is audible there, a microphone while no mix
// that is heard has it audible (the loop-back outputs here are simulated devices, heard as any
// other), everything while levels are read (the window's meters, the control surface's level
// notifications); the loop-back outputs are never touched. A reader of levels, or a channel
// raised from 0 (unmuted, its volume raised), wakes the devices at once, not through the main queue.
TEST_F(AudioEngineTest, DevicesRestWhileNothingHeardNeedsThem) {
    engine->updateWithConfiguration(threeMixes(false));
    ASSERT_EQ(engine->StartMixing().GetCode(), NVAVResult::Ok);
    const auto muteIn = [&](const std::string& mix, bool muted) { mixer(mix)->SetMuteForInput("mic", muted, 1.0); };
    // The cases build on each other: each starts from the state the one before left, so their
    // order is part of the test. After the first three changes the microphone is heard nowhere,
    // muted in the local and effects mixes and at volume 0 in the stream mix, and the later cases
    // wake devices from there.
    struct Case {
        const char* name;
        std::function<void()> apply;
        bool microphone, headphones;
        // Set for the cases that wake a device. Going to rest may wait for the main queue, but a
        // late waking would lose the start of what should be heard.
        bool atOnce = false;  // woken before the main queue runs
    } cases[] = {
        {"everything heard", [] {}, true, true},
        {"muted in the monitor mix: the headphones play nothing", [&] { muteIn(kLocal, true); }, true, false},
        {"at volume 0 in the stream mix too", [&] { mixer(kStream)->SetGainForInputWithIdentifier("mic", 0.0); }, true,
         false},
        {"muted in every mix", [&] { muteIn(kFX, true); }, false, false},
        {"the level meters shown", [&] { engine->SetLevelMetersShown(true); }, true, true, true},
        {"the level meters hidden", [&] { engine->SetLevelMetersShown(false); }, false, false},
        {"the control surface's levels heard", [&] { engine->SetLevelNotificationsListened(true); }, true, true, true},
        {"no client hears them", [&] { engine->SetLevelNotificationsListened(false); }, false, false},
        {"the mixes rebuilt", [&] { engine->RestartAllAudioGraphMixers(); }, false, false},
        {"its volume raised from 0 in the stream mix", [&] { mixer(kStream)->SetGainForInputWithIdentifier("mic", 0.5); },
         true, false, true},
        {"at volume 0 there again", [&] { mixer(kStream)->SetGainForInputWithIdentifier("mic", 0.0); }, false, false},
        {"unmuted in the monitor mix", [&] { muteIn(kLocal, false); }, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.apply();
        // Checked before pump(), so a waking that went through the main queue would fail here even
        // though it would pass below.
        if (c.atOnce) {
            EXPECT_EQ(streamsActive(microphone, true), c.microphone);
            EXPECT_EQ(streamsActive(headphones, false), c.headphones);
        }
        pump();  // the mixers ask through the main queue
        // Mixes rebuilt a moment ago ask again once their graphs run: a few device cycles later.
        for (int i = 0; i < 50 && (streamsActive(microphone, true) != c.microphone ||
                                   streamsActive(headphones, false) != c.headphones);
             ++i) {
            ASSERT_TRUE(audio::advanceClock(kMs));
            pump();
        }
        EXPECT_EQ(streamsActive(microphone, true), c.microphone);
        EXPECT_EQ(streamsActive(headphones, false), c.headphones);
        // Checked in each case, also when nothing is audible: the loop-back outputs must keep
        // running for whoever reads their other end.
        EXPECT_TRUE(streamsActive(streamOut, false));
        EXPECT_TRUE(streamsActive(fxOut, false));
    }
    ASSERT_TRUE(audio::advanceClock(50 * kMs));
    pump();
    EXPECT_EQ(AllocationCounting::total(), 0);
}

// Another process recording one of the driver's In devices: keeps what its IO proc reads.
struct Recorder {
    // Four seconds of 96 kHz stereo, 768000 floats, allocated in advance because the IO proc runs
    // on a thread where allocations are counted. The longest recording below lasts 2 seconds.
    std::vector<float> frames = std::vector<float>(size_t(96000) * 2 * 4);
    std::atomic<size_t> used{0};
    static OSStatus proc(AudioObjectID, const AudioTimeStamp*, const AudioBufferList* in, const AudioTimeStamp*,
                         AudioBufferList*, const AudioTimeStamp*, void* data)
    {
        AllocationCounting::countOnThisThread(true);
        auto* r = static_cast<Recorder*>(data);
        const auto* f = static_cast<const float*>(in->mBuffers[0].mData);
        const size_t at = r->used.load();
        // Bytes divided by 4 are samples. The count is cut to the room left, so once the buffer is
        // full further cycles add nothing and what was recorded stays.
        const size_t n = std::min<size_t>(in->mBuffers[0].mDataByteSize / 4, r->frames.size() - at);
        std::copy(f, f + n, r->frames.data() + at);
        // Stored after the copy, so a reader that sees the new count finds the samples in place.
        r->used.store(at + n);
        return 0;
    }
    // The last half second (96 kHz stereo).
    std::vector<float> tail() const
    {
        // 96000 samples are 48000 stereo frames, half a second at this rate. A shorter recording
        // comes back shorter, which is why the tests assert the size before they measure.
        const size_t end = used.load(), length = std::min<size_t>(end, 96000);
        return std::vector<float>(frames.begin() + long(end - length), frames.begin() + long(end));
    }
};

TEST_F(AudioEngineTest, AnotherClientReadsTheLoopBackInDevicesOfTheDriver) {
    // The stream and effects outputs are the hosted driver's; the program plays into them as
    // itself while a recorder, another process, reads their In twins.
    useHostedDriver();
    if (HasFatalFailure())
        return;

    kit::Audio tone;
    tone.signal = kit::Signal::Tone;
    tone.toneFrequency = 440;
    tone.toneAmplitude = 0.25119f;  // -12 dBFS
    audio::setDefaultDevice(kAudioHardwarePropertyDefaultOutputDevice, headphones);
    kit::launchApplication({"com.example.player", "Player"}, tone);
    pump();
    engine->updateWithConfiguration(threeMixes(true));
    ASSERT_EQ(engine->StartMixing().GetCode(), NVAVResult::Ok);

    // The identity changes after mixing has started, so playback belongs to the program and the IO
    // procs made below belong to the recorder. It is changed back before the engine is stopped.
    audio::actAsProcess(7102, "com.example.Recorder");
    const AudioObjectID streamIn = deviceForUID("NorvaneTessaroStreamIn");
    const AudioObjectID fxIn = deviceForUID("NorvaneTessaroMicrophoneFXIn");
    ASSERT_NE(streamIn, kAudioObjectUnknown);
    ASSERT_NE(fxIn, kAudioObjectUnknown);
    // The IO procs keep a pointer to their recorder. Entries of a std::map do not move when others
    // are inserted, so the first pointer stays valid while the second recorder is added.
    std::map<AudioObjectID, Recorder> recorders;
    std::map<AudioObjectID, AudioDeviceIOProcID> procs;
    for (AudioObjectID device : {streamIn, fxIn}) {
        ASSERT_EQ(AudioDeviceCreateIOProcID(device, Recorder::proc, &recorders[device], &procs[device]), 0);
        ASSERT_EQ(AudioDeviceStart(device, procs[device]), 0);
    }
    ASSERT_TRUE(audio::advanceClock(20 * kMs));
    pump();  // the first application blocks set the converters' rate on the main run loop
    ASSERT_TRUE(audio::advanceClock(1980 * kMs));
    pump();
    for (AudioObjectID device : {streamIn, fxIn}) {
        // The procs are stopped and destroyed before the recordings are read, so no cycle is still
        // writing to a recorder when its tail is taken.
        ASSERT_EQ(AudioDeviceStop(device, procs[device]), 0);
        ASSERT_EQ(AudioDeviceDestroyIOProcID(device, procs[device]), 0);
    }
    EXPECT_EQ(AllocationCounting::total(), 0);

    const double expected = dB(0.25119 / std::sqrt(2.0));
    const auto stream = recorders[streamIn].tail(), effects = recorders[fxIn].tail();
    ASSERT_EQ(stream.size(), 96000u);
    ASSERT_EQ(effects.size(), 96000u);
    for (int channel : {0, 1}) {
        // The recorder reads at 96 kHz, so the measurement uses that rate. With 48000 the analysis
        // would look at 2000 Hz of the recorded signal and miss the tone.
        EXPECT_NEAR(dB(toneLevel(stream, channel, 1000, 96000)), expected, 0.5);
        EXPECT_NEAR(dB(toneLevel(stream, channel, 440, 96000)), expected, 0.5);
        EXPECT_NEAR(dB(toneLevel(effects, channel, 1000, 96000)), expected, 0.5);
        EXPECT_LT(dB(toneLevel(effects, channel, 440, 96000)), -60);
    }
    writeWav(file("driver-stream-in.wav"), stream, 96000);
    writeWav(file("driver-microphonefx-in.wav"), effects, 96000);
    EXPECT_NEAR(pythonToneDB(file("driver-stream-in.wav"), 440, 96000), expected, 0.5);
    EXPECT_NEAR(pythonToneDB(file("driver-stream-in.wav"), 1000, 96000), expected, 0.5);
    EXPECT_NEAR(pythonToneDB(file("driver-microphonefx-in.wav"), 1000, 96000), expected, 0.5);
    EXPECT_LT(pythonToneDB(file("driver-microphonefx-in.wav"), 440, 96000), -60);
    audio::actAsProcess(7101, "com.norvane.Tessaro");
    engine->StopMixing();
}

// The last half second of a capture (stereo at the rate); empty when less was captured.
std::vector<float> lastHalfSecond(const std::vector<float>& all, size_t rate)
{
    // For interleaved stereo, rate samples are rate / 2 frames: 48000 samples at 48 kHz are half a
    // second. An empty result makes toneLevel return NaN, so a missing capture cannot pass as a
    // good level.
    return all.size() < rate ? std::vector<float>() : std::vector<float>(all.end() - long(rate), all.end());
}

TEST_F(AudioEngineTest, TheAggregateOutputFeedsItsDeviceAndStreamIn) {
    useHostedDriver();
    if (HasFatalFailure())
        return;
    // The aggregate runs on its main sub-device's clock, which matches the driver's 96 kHz here
    // (the stand-in feeds a hosted sub-device without rate conversion).
    const AudioObjectID speakers = addOutput("speakers", audio::builtInSpeakers(), 96000);
    engine->updateWithConfiguration(threeMixes(false));
    ASSERT_EQ(engine->StartMixing().GetCode(), NVAVResult::Ok);
    // The mixer's output changes to the aggregate at once, but its graph is replaced by a restart
    // 200 ms later. That is why the clock moves on by 250 ms before the graph is examined.
    engine->SetSecondaryOutputIdentifierForMixerWithID("speakers", kStream);
    ASSERT_EQ(mixer(kStream)->GetOutput()->GetIdentifier(), NVTSSharedNames::kAggregateOutputUID);
    ASSERT_TRUE(audio::advanceClock(250 * kMs));
    pump();
    auto relay = std::dynamic_pointer_cast<NVTSAudioEngineGraphRelay>(mixer(kStream)->GetAudioGraph());
    ASSERT_TRUE(relay);
    EXPECT_EQ(relay->GetPrimaryGraph()->mOutputDeviceID, NVTSSharedNames::kAggregateOutputUID);
    EXPECT_TRUE(relay->GetPrimaryGraph()->isRunning());

    // A recorder reads Stream In while the speakers are captured.
    audio::actAsProcess(7102, "com.example.Recorder");
    const AudioObjectID streamIn = deviceForUID("NorvaneTessaroStreamIn");
    ASSERT_NE(streamIn, kAudioObjectUnknown);
    // On the stack with its address held by the IO proc, so the proc must be stopped and destroyed
    // before this object goes.
    Recorder recorder;
    AudioDeviceIOProcID proc = nullptr;
    ASSERT_EQ(AudioDeviceCreateIOProcID(streamIn, Recorder::proc, &recorder, &proc), 0);
    ASSERT_EQ(AudioDeviceStart(streamIn, proc), 0);
    // Started together with the recorder, so both ends of the aggregate are measured over the same
    // second: the tone has to arrive at the speakers and at Stream In at full level.
    audio::captureOutput(speakers, 96000 * 2);
    ASSERT_TRUE(audio::advanceClock(1000 * kMs));
    pump();
    ASSERT_EQ(AudioDeviceStop(streamIn, proc), 0);
    ASSERT_EQ(AudioDeviceDestroyIOProcID(streamIn, proc), 0);
    audio::actAsProcess(7101, "com.norvane.Tessaro");

    const double expected = dB(0.25119 / std::sqrt(2.0));
    const auto stream = recorder.tail();
    const auto fromSpeakers = lastHalfSecond(audio::capturedOutput(speakers), 96000);
    ASSERT_EQ(stream.size(), 96000u);
    ASSERT_EQ(fromSpeakers.size(), 96000u);
    for (int channel : {0, 1}) {
        EXPECT_NEAR(dB(toneLevel(stream, channel, 1000, 96000)), expected, 0.5) << "Stream In";
        EXPECT_NEAR(dB(toneLevel(fromSpeakers, channel, 1000, 96000)), expected, 0.5) << "speakers";
    }

    // Clearing it: the aggregate goes, the mix plays on the loop-back alone, the speakers fall silent.
    engine->SetSecondaryOutputIdentifierForMixerWithID("", kStream);
    EXPECT_EQ(mixer(kStream)->GetOutput()->GetIdentifier(), NVTSSharedNames::kStreamOutputUID);
    EXPECT_EQ(deviceForUID(NVTSSharedNames::kAggregateOutputUID), kAudioObjectUnknown);
    audio::captureOutput(speakers, 96000 * 2);
    ASSERT_TRUE(audio::advanceClock(500 * kMs));
    pump();
    const auto after = audio::capturedOutput(speakers);
    // Either the speakers were not driven at all, or they played silence. The test for empty comes
    // first because an empty capture would measure as NaN.
    EXPECT_TRUE(after.empty() || dB(toneLevel(after, 0, 1000, 96000)) < -60);
    // An assignment on purpose: the relay is fetched again, since the one taken earlier belongs to
    // the graph that played into the aggregate.
    EXPECT_TRUE(relay = std::dynamic_pointer_cast<NVTSAudioEngineGraphRelay>(mixer(kStream)->GetAudioGraph()));
    EXPECT_EQ(relay->GetPrimaryGraph()->mOutputDeviceID, NVTSSharedNames::kStreamOutputUID);
    EXPECT_TRUE(relay->GetPrimaryGraph()->isRunning());
    engine->StopMixing();
}

TEST_F(AudioEngineTest, AFailedAggregateFallsBackToTheStreamLoopBack) {
    const AudioObjectID speakers = addOutput("speakers", audio::builtInSpeakers());
    engine->updateWithConfiguration(threeMixes(false));
    ASSERT_EQ(engine->StartMixing().GetCode(), NVAVResult::Ok);
    engine->SetSecondaryOutputIdentifierForMixerWithID("speakers", kStream);
    ASSERT_EQ(mixer(kStream)->GetOutput()->GetIdentifier(), NVTSSharedNames::kAggregateOutputUID);
    ASSERT_TRUE(audio::advanceClock(250 * kMs));
    pump();

    // Another device holding the aggregate's UID makes the next creation fail.
    audio::addDevice(audio::usbMicrophone("Squatter", NVTSSharedNames::kAggregateOutputUID));
    // Another secondary device means building the aggregate again, and that fails on the occupied
    // UID. The choice is remembered all the same, while the output goes back to the plain
    // loop-back.
    engine->SetSecondaryOutputIdentifierForMixerWithID("headphones", kStream);
    EXPECT_EQ(mixer(kStream)->GetSecondaryOutputID(), "headphones");
    EXPECT_EQ(mixer(kStream)->GetOutput()->GetIdentifier(), NVTSSharedNames::kStreamOutputUID);
    EXPECT_FALSE(NVTSAggreateAudioDeviceManager::GetHasDeviceWithUID(NVTSSharedNames::kAggregateOutputUID));
    // The fallback graph is in place as soon as the call returns. It is kept here to be compared
    // after play(1000), which moves the clock by 1100 ms, well beyond the 200 ms of a delayed
    // restart.
    auto graph = mixer(kStream)->GetAudioGraph();
    auto relay = std::dynamic_pointer_cast<NVTSAudioEngineGraphRelay>(graph);
    ASSERT_TRUE(relay);
    EXPECT_EQ(relay->GetPrimaryGraph()->mOutputDeviceID, NVTSSharedNames::kStreamOutputUID);

    audio::captureOutput(speakers, 48000 * 2);
    auto heard = play(1000);
    EXPECT_EQ(mixer(kStream)->GetAudioGraph(), graph);  // no delayed restart follows
    EXPECT_NEAR(dB(toneLevel(heard[streamOut], 0, 1000, 48000)), dB(0.25119 / std::sqrt(2.0)), 0.5);
    const auto fromSpeakers = audio::capturedOutput(speakers);
    EXPECT_TRUE(fromSpeakers.empty() || dB(toneLevel(fromSpeakers, 0, 1000, 48000)) < -60);
    EXPECT_EQ(AllocationCounting::total(), 0);
}

// A secondary output that arrives with the configuration: only the stream mix takes it, and a
// failed aggregate stays failed over later updates instead of moving the mix to a missing device.
TEST_F(AudioEngineTest, ASecondaryOutputFromTheConfiguration) {
    const AudioObjectID speakers = addOutput("speakers", audio::builtInSpeakers());
    // Sets the secondary device on the output of one mix and leaves the others as threeMixes made
    // them. Each call builds a new configuration, so the engine cannot recognise an unchanged one
    // by its pointer.
    auto withSecondary = [&](const std::string& mixID, const std::string& device) {
        auto configuration = threeMixes(false);
        for (const auto& output : configuration->GetOutputs())
            if (output->mMixerID == mixID)
                output->mSecondaryOutputID = device;
        return configuration;
    };
    engine->updateWithConfiguration(threeMixes(false));
    ASSERT_EQ(engine->StartMixing().GetCode(), NVAVResult::Ok);
    const double expected = dB(0.25119 / std::sqrt(2.0));

    engine->updateWithConfiguration(withSecondary(kLocal, "speakers"));
    EXPECT_EQ(mixer(kLocal)->GetOutput()->GetIdentifier(), "headphones");
    EXPECT_FALSE(NVTSAggreateAudioDeviceManager::GetHasDeviceWithUID(NVTSSharedNames::kAggregateOutputUID));

    engine->updateWithConfiguration(withSecondary(kStream, "speakers"));
    EXPECT_EQ(mixer(kStream)->GetOutput()->GetIdentifier(), NVTSSharedNames::kAggregateOutputUID);
    EXPECT_TRUE(NVTSAggreateAudioDeviceManager::GetHasDeviceWithUID(NVTSSharedNames::kAggregateOutputUID));
    ASSERT_TRUE(audio::advanceClock(250 * kMs));
    pump();
    auto graph = mixer(kStream)->GetAudioGraph();
    // Equal content in a new object. The 250 ms that follow would be enough for a delayed restart
    // to show as a different graph.
    engine->updateWithConfiguration(withSecondary(kStream, "speakers"));  // nothing changed: no restart
    ASSERT_TRUE(audio::advanceClock(250 * kMs));
    pump();
    EXPECT_EQ(mixer(kStream)->GetAudioGraph(), graph);
    audio::captureOutput(speakers, 48000 * 2);
    auto heard = play(1000);
    EXPECT_NEAR(dB(toneLevel(lastHalfSecond(audio::capturedOutput(speakers), 48000), 0, 1000, 48000)), expected, 0.5);
    EXPECT_NEAR(dB(toneLevel(heard[streamOut], 0, 1000, 48000)), expected, 0.5);

    // Creation fails (a device holds the aggregate's UID): the loop-back alone, also after the
    // next update with the same configuration.
    audio::addDevice(audio::usbMicrophone("Squatter", NVTSSharedNames::kAggregateOutputUID));
    // The secondary device differs from the running one, so the update has to build the aggregate
    // again and meets the occupied UID.
    engine->updateWithConfiguration(withSecondary(kStream, "headphones"));
    EXPECT_EQ(mixer(kStream)->GetOutput()->GetIdentifier(), NVTSSharedNames::kStreamOutputUID);
    // The configuration still asks for a secondary output that failed. If this update treated it
    // as new, it could move the mix to the aggregate's UID, where no aggregate exists.
    engine->updateWithConfiguration(withSecondary(kStream, "headphones"));
    EXPECT_EQ(mixer(kStream)->GetOutput()->GetIdentifier(), NVTSSharedNames::kStreamOutputUID);
    heard = play(1000);
    auto relay = std::dynamic_pointer_cast<NVTSAudioEngineGraphRelay>(mixer(kStream)->GetAudioGraph());
    ASSERT_TRUE(relay);
    EXPECT_EQ(relay->GetPrimaryGraph()->mOutputDeviceID, NVTSSharedNames::kStreamOutputUID);
    EXPECT_NEAR(dB(toneLevel(heard[streamOut], 0, 1000, 48000)), expected, 0.5);

    engine->updateWithConfiguration(threeMixes(false));
    EXPECT_EQ(mixer(kStream)->GetOutput()->GetIdentifier(), NVTSSharedNames::kStreamOutputUID);
    // A configuration without a secondary output also clears the remembered choice, so the failed
    // device is not tried again later.
    EXPECT_EQ(mixer(kStream)->GetSecondaryOutputID(), "");
    EXPECT_EQ(AllocationCounting::total(), 0);
}

// The relay's level routing over two real graphs: the primary plays the microphone on the
// headphones, the monitor a second, quieter microphone on the speakers; the routing shows in
// which input each answer knows of.
TEST_F(AudioEngineTest, RelayRoutesLevelsByWhichGraphRuns) {
    addOutput("speakers", audio::builtInSpeakers());
    auto quiet = audio::usbMicrophone("Quiet", "quiet");
    quiet.sampleRate = 48000;
    quiet.inputChannels = 1;
    const AudioObjectID quietMicrophone = audio::addDevice(quiet);
    // Half the microphone's level in dBFS terms, -24 against -12, at the same frequency. The two
    // are told apart by their level alone, so the meters show which graph answered.
    audio::feedInput(quietMicrophone, [](float* frames, UInt32 count, UInt32 channels, Float64 sampleTime) {
        for (UInt32 f = 0; f < count; ++f)
            for (UInt32 c = 0; c < channels; ++c)
                frames[size_t(f) * channels + c] =
                    float(0.063096 * std::sin(2 * M_PI * 1000.0 * (sampleTime + f) / 48000.0));  // -24 dBFS
    });
    delegate->inputs["quiet"] = std::make_shared<NVTSSystemInputDevice>(
        "quiet", "Quiet", NVTSEngineItemTypeSystemDevice, false, NVTSAudioOutputTerminalTypeMicrophone,
        std::to_string(quietMicrophone));
    // Identifier and device id are the same string here, so the relay can be asked for levels
    // under the name by which the delegate knows the device.
    auto input = [](const std::string& id) {
        auto made = std::make_shared<NVTSAudioGraphMixerInput>(NVTSEngineItemTypeSystemDevice, id);
        made->SetIdentifier(id);
        return made;
    };
    std::shared_ptr<NVTSAudioEngineDelegate> asDelegate = delegate;
    // The graphs are built directly, without engine or mixer, and share no input: the primary
    // knows "mic" and the monitor knows "quiet". A level above 0 for either one shows which graph
    // the relay asked.
    auto primary = std::make_shared<NVTSAudioEngineGraph>(
        std::vector<std::shared_ptr<NVTSAudioGraphMixerInput>>{input("mic")}, "headphones", kLocal, nullptr, asDelegate);
    auto monitor = std::make_shared<NVTSAudioEngineGraph>(
        std::vector<std::shared_ptr<NVTSAudioGraphMixerInput>>{input("quiet")}, "speakers", kLocal + " Monitor", nullptr,
        asDelegate);
    NVTSAudioEngineGraphRelay relay(primary, monitor);
    const std::string node = "com_norvane_mix_local";
    EXPECT_EQ(relay.GetD2DescriptionString(node, kLocal, "Relay Mixer"),
              "NVTSAudioEngineGraphRelay_" + node + ": Relay Mixer{ \n " +
                  primary->GetD2DescriptionString("primary_" + node, kLocal, "Primary Graph") +
                  monitor->GetD2DescriptionString("monitor_" + node, kLocal, "Monitor Graph") + "}\n");
    // Without a monitor graph its part is left out of the text and the outer braces stay.
    EXPECT_EQ(NVTSAudioEngineGraphRelay(primary, nullptr).GetD2DescriptionString(node, kLocal, "Relay Mixer"),
              "NVTSAudioEngineGraphRelay_" + node + ": Relay Mixer{ \n " +
                  primary->GetD2DescriptionString("primary_" + node, kLocal, "Primary Graph") + "}\n");

    // Setting the volume through the relay reaches both graphs, while reading it back asks the
    // primary. Both are returned to 1 below so that the level checks see the tones unscaled.
    relay.SetOutputVolume(0.5f);
    EXPECT_EQ(primary->GetOutputVolume(), 0.5f);
    EXPECT_EQ(monitor->GetOutputVolume(), 0.5f);
    monitor->SetOutputVolume(1.0f);
    EXPECT_EQ(relay.GetOutputVolume(), 0.5f);  // the primary graph's
    primary->SetOutputVolume(1.0f);

    // Display levels of a tone's RMS: -12 dBFS peak reads 0.70, -24 dBFS 0.46.
    const double loud = (dB(0.25119 / std::sqrt(2.0)) + 50) / 50, soft = (dB(0.063096 / std::sqrt(2.0)) + 50) / 50;
    struct Reading {
        double mic, quiet, combined, output;
    };
    // The meters show the last cycle; a rare one-cycle dropout of a simulated input would read
    // low, so each value is the highest of three cycles in a row.
    auto read = [&] {
        Reading r{};
        for (int cycle = 0; cycle < 3; ++cycle) {
            double left = 0, right = 0;
            relay.GetLevelsForInput("mic", left, right);
            EXPECT_EQ(left, right);
            r.mic = std::max(r.mic, left);
            relay.GetLevelsForInput("quiet", left, right);
            r.quiet = std::max(r.quiet, left);
            relay.GetCombinedLevelsForInputs({"mic", "quiet"}, left, right);
            r.combined = std::max(r.combined, left);
            relay.GetLevelsForOutput(left, right);
            r.output = std::max(r.output, left);
            EXPECT_TRUE(audio::advanceClock(11 * kMs));
        }
        return r;
    };
    // Gives a graph that has just been started time to deliver signal before its levels are read.
    auto settle = [&] {
        ASSERT_TRUE(audio::advanceClock(300 * kMs));
        pump();
    };

    ASSERT_EQ(relay.start(), 0);
    settle();
    Reading both = read();  // inputs from the primary graph, the output from the monitor graph
    EXPECT_NEAR(both.mic, loud, 0.02);
    EXPECT_EQ(both.quiet, 0.0);
    // The combined level is asked for both inputs, but the primary graph knows "mic" alone, so it
    // equals the loud reading.
    EXPECT_NEAR(both.combined, loud, 0.02);
    EXPECT_NEAR(both.output, soft, 0.02);

    ASSERT_EQ(monitor->stop(), 0);
    Reading primaryOnly = read();
    EXPECT_NEAR(primaryOnly.mic, loud, 0.02);
    // With the monitor stopped the output level comes from the primary graph and rises from the
    // soft to the loud reading.
    EXPECT_NEAR(primaryOnly.output, loud, 0.02);

    ASSERT_EQ(monitor->start(), 0);
    ASSERT_EQ(primary->stop(), 0);
    settle();
    Reading monitorOnly = read();  // everything from the monitor graph
    EXPECT_EQ(monitorOnly.mic, 0.0);
    EXPECT_NEAR(monitorOnly.quiet, soft, 0.02);
    // Now the monitor graph answers for inputs too. It does not know "mic", which reads 0 above,
    // so the combined level is that of the quiet microphone.
    EXPECT_NEAR(monitorOnly.combined, soft, 0.02);
    EXPECT_NEAR(monitorOnly.output, soft, 0.02);

    ASSERT_EQ(relay.stop(), 0);
    // With neither graph running each reading is 0, and not the last value measured before the
    // stop.
    Reading none = read();
    EXPECT_EQ(none.mic, 0.0);
    EXPECT_EQ(none.quiet, 0.0);
    EXPECT_EQ(none.combined, 0.0);
    EXPECT_EQ(none.output, 0.0);

    // A graph whose device went after it was built fails to start; the relay reports that
    // failure after starting the other graph.
    const AudioObjectID gone = addOutput("gone", audio::headphones("Gone", "gone"));
    auto lost = std::make_shared<NVTSAudioEngineGraph>(
        std::vector<std::shared_ptr<NVTSAudioGraphMixerInput>>{input("mic")}, "gone", kLocal + " Monitor", nullptr,
        asDelegate);
    ASSERT_TRUE(audio::removeDevice(gone));
    NVTSAudioEngineGraphRelay failing(primary, lost);
    EXPECT_NE(failing.start(), 0);
    EXPECT_TRUE(primary->isRunning());
    // Stopping succeeds although one of the two graphs did not start, so a caller can clean up
    // after a failed start with a plain stop.
    EXPECT_EQ(failing.stop(), 0);
    EXPECT_FALSE(primary->isRunning());
}

}  // namespace

namespace {

using enginetest::floatFormat;

TEST_F(AudioEngineTest, AFormatChangeRestartsItsMixes200msLater) {
    engine->updateWithConfiguration(threeMixes(false));
    ASSERT_EQ(engine->StartMixing().GetCode(), NVAVResult::Ok);
    play(200);
    // Holding the old graph keeps its address from being reused, so the later comparison reliably
    // shows whether a new one was made.
    auto before = mixer(kLocal)->GetAudioGraph();
    AudioObjectPropertyAddress streamsAddress{kAudioDevicePropertyStreams, kAudioObjectPropertyScopeInput,
                                              kAudioObjectPropertyElementMain};
    AudioStreamID stream = 0;
    UInt32 size = sizeof(stream);
    ASSERT_EQ(AudioObjectGetPropertyData(microphone, &streamsAddress, 0, nullptr, &size, &stream), noErr);
    // Same rate and channel count as the microphone was added with: the announcement of a change
    // is what matters, and the tone checks afterwards need no other numbers.
    ASSERT_TRUE(audio::changeStreamFormat(stream, floatFormat(48000, 1)));
    // The notification arrives from another thread. Waiting for it and then pumping makes sure the
    // restart is scheduled before the clock moves, so the 200 ms count from a known moment.
    ASSERT_TRUE(audio::waitForNotifications());
    pump();
    // 190 ms are short of the delay and another 20 ms make 210, just past it. The two checks
    // enclose the 200 ms from both sides.
    ASSERT_TRUE(audio::advanceClock(190 * kMs));
    pump();
    EXPECT_EQ(mixer(kLocal)->GetAudioGraph(), before);  // not yet
    ASSERT_TRUE(audio::advanceClock(20 * kMs));
    pump();
    EXPECT_NE(mixer(kLocal)->GetAudioGraph(), before);
    auto heard = play(1000);
    EXPECT_NEAR(dB(toneLevel(heard[headphones], 0, 1000, 48000)), dB(0.25119 / std::sqrt(2.0)), 0.5);
    // A restart requested by a mixer that went in the meantime reaches nothing.
    engine->updateWithConfiguration(threeMixes(false));
    ASSERT_TRUE(audio::changeStreamFormat(stream, floatFormat(48000, 1)));
    ASSERT_TRUE(audio::waitForNotifications());
    pump();
    auto configuration = threeMixes(false);
    // Index 0 is the local mix, whose restart is pending at this point. Moving the clock by 300 ms
    // lets the delay run out with its mixer gone, which must neither crash nor bring the mixer
    // back.
    configuration->removeOutputAtIndex(0);
    engine->updateWithConfiguration(configuration);
    ASSERT_TRUE(audio::advanceClock(300 * kMs));
    pump();
    EXPECT_FALSE(engine->GetMixerWithIdentifier(kLocal));
}

TEST_F(AudioEngineTest, MonitoringDeviceAndSecondaryOutputOfTheStreamMix) {
    const AudioObjectID speakers = addOutput("speakers", audio::builtInSpeakers());
    engine->updateWithConfiguration(threeMixes(false));
    ASSERT_EQ(engine->StartMixing().GetCode(), NVAVResult::Ok);
    const double expected = dB(0.25119 / std::sqrt(2.0));

    // The speakers as monitoring device play the stream mix; removal leaves the primary playing.
    engine->SetMonitorIdentifierForMixerWithID("speakers", kStream);
    auto relay = std::dynamic_pointer_cast<NVTSAudioEngineGraphRelay>(mixer(kStream)->GetAudioGraph());
    ASSERT_TRUE(relay && relay->GetMonitorGraph());
    EXPECT_EQ(relay->GetMonitorGraph()->mGraphName, kStream + " Monitor");
    audio::captureOutput(speakers, 48000 * 4);
    auto heard = play(1000);
    auto speakersHeard = audio::capturedOutput(speakers);
    ASSERT_GE(speakersHeard.size(), 2u * 24000u);
    // Keeps the last 24000 stereo frames. The size assertion before it is needed: with fewer
    // samples, end() - 48000 would lie before the beginning.
    speakersHeard.erase(speakersHeard.begin(), speakersHeard.end() - 2 * 24000);
    EXPECT_NEAR(dB(toneLevel(speakersHeard, 0, 1000, 48000)), expected, 0.5);
    // A restart names the monitor graph the same way.
    mixer(kStream)->RestartAudioGraph();
    // A restart makes a new relay, so it has to be fetched again; the old pointer would still show
    // the previous monitor graph.
    relay = std::dynamic_pointer_cast<NVTSAudioEngineGraphRelay>(mixer(kStream)->GetAudioGraph());
    EXPECT_EQ(relay->GetMonitorGraph()->mGraphName, kStream + " Monitor");
    engine->RemoveMonitorDeviceForMixerWithID(kStream);
    // Same relay as before the call: removing the monitoring device takes the monitor graph out of
    // the running relay and does not rebuild the mix.
    EXPECT_FALSE(relay->GetMonitorGraph());
    heard = play(1000);
    EXPECT_NEAR(dB(toneLevel(heard[streamOut], 0, 1000, 48000)), expected, 0.5);

    // Only the stream mix has a second output.
    engine->SetSecondaryOutputIdentifierForMixerWithID("speakers", kLocal);
    EXPECT_EQ(mixer(kLocal)->GetSecondaryOutputID(), "");
    EXPECT_EQ(mixer(kLocal)->GetOutput()->GetIdentifier(), "headphones");

    engine->SetSecondaryOutputIdentifierForMixerWithID("speakers", kStream);
    EXPECT_EQ(mixer(kStream)->GetOutput()->GetIdentifier(), NVTSSharedNames::kAggregateOutputUID);
    EXPECT_TRUE(NVTSAggreateAudioDeviceManager::GetHasDeviceWithUID(NVTSSharedNames::kAggregateOutputUID));
    auto oldGraph = mixer(kStream)->GetAudioGraph();
    // 100 ms and then 150 ms, 250 in all, with the 200 ms restart in between. Until then the mix
    // keeps its old graph although its output already names the aggregate.
    ASSERT_TRUE(audio::advanceClock(100 * kMs));
    pump();
    EXPECT_EQ(mixer(kStream)->GetAudioGraph(), oldGraph);  // the restart comes 200 ms later
    ASSERT_TRUE(audio::advanceClock(150 * kMs));
    pump();
    EXPECT_NE(mixer(kStream)->GetAudioGraph(), oldGraph);

    engine->SetSecondaryOutputIdentifierForMixerWithID("", kStream);
    EXPECT_EQ(mixer(kStream)->GetOutput()->GetIdentifier(), NVTSSharedNames::kStreamOutputUID);
    EXPECT_FALSE(NVTSAggreateAudioDeviceManager::GetHasDeviceWithUID(NVTSSharedNames::kAggregateOutputUID));

    ASSERT_TRUE(audio::advanceClock(300 * kMs));
    pump();
    EXPECT_EQ(AllocationCounting::total(), 0);
}

}  // namespace

namespace {

TEST_F(AudioEngineTest, AnEffectAddedWhileRunningRebuildsOnlyItsChain) {
    // Type, subtype and manufacturer must match the parts aufx, Efx1 and Tess of the filter's path
    // further down, because that path is what identifies the effect to the engine.
    const AudioComponentDescription description{kAudioUnitType_Effect, FourCC("Efx1"), FourCC("Tess"), 0, 0};
    AudioToolboxSimulation::registerEffect(description, "Tessaro: Effect 1", {});
    engine->updateWithConfiguration(threeMixes(false));
    ASSERT_EQ(engine->StartMixing().GetCode(), NVAVResult::Ok);
    play(200);
    auto graph = mixer(kLocal)->GetAudioGraph();
    std::vector<std::string> posted;
    auto center = NVTSNotificationCenter::defaultNotificationCenter();
    // Collects the filter identifier from each notification into a local vector that is captured
    // by reference, so the observer is removed before the test ends.
    auto observer = center->addObserver("audioNodeChanged", [&](const NVTSNotificationUserInfo& info) {
        if (const auto* id = NVTSNotificationUserInfoValue<std::string>(info, "filterConfigID"))
            posted.push_back(*id);
    });

    auto configuration = threeMixes(false);
    auto filter = std::make_shared<NVTSFilterConfiguration>("fx1", "/audiounit/aufx/Efx1/Tess/Tessaro: Effect 1",
                                                            "Effect 1", "Effect 1", "", "", "");
    // Active in all three mixes, which is why three notifications are expected below.
    filter->mActiveMixerIDs = {kLocal, kStream, kFX};
    configuration->getInputWithID("mic").lock()->AddFilterConfiguration(filter);
    engine->updateWithConfiguration(configuration);
    // The same graph object as before the update: the effect went into the microphone's chain
    // while the mix kept playing.
    EXPECT_EQ(mixer(kLocal)->GetAudioGraph(), graph);  // no restart
    EXPECT_EQ(mixer(kLocal)->GetAudioGraph()->GetActiveFilterConfigIDs(), (std::set<std::string>{"fx1"}));
    EXPECT_EQ(posted, (std::vector<std::string>{"fx1", "fx1", "fx1"}));  // one per mix
    center->removeObserver("audioNodeChanged", observer);
    auto heard = play(1000);
    // The registered effect leaves the level as it was, so the tone must still read -15.01 dB. A
    // chain left unconnected after the rebuild would show here as silence.
    EXPECT_NEAR(dB(toneLevel(heard[headphones], 0, 1000, 48000)), dB(0.25119 / std::sqrt(2.0)), 0.5);
    EXPECT_EQ(AllocationCounting::total(), 0);
}

}  // namespace

namespace {

TEST_F(AudioEngineTest, TwoRunsGiveIdenticalFiles) {
    // Uses the fixture's current engine and delegate, so the second call runs on whatever the test
    // has put in their place.
    auto runOnce = [&] {
        kit::Audio tone;
        tone.signal = kit::Signal::Tone;
        tone.toneFrequency = 440;
        tone.toneAmplitude = 0.25119f;
        audio::setDefaultDevice(kAudioHardwarePropertyDefaultOutputDevice, headphones);
        kit::launchApplication({"com.example.player", "Player"}, tone);
        pump();
        engine->updateWithConfiguration(threeMixes(true));
        EXPECT_EQ(engine->StartMixing().GetCode(), NVAVResult::Ok);
        return play(1000)[headphones];
    };
    const std::vector<float> firstRun = runOnce();
    // Takes the fixture down and up again within the test. The new engine and delegate must exist
    // before SetUp, which uses both; a new delegate also starts without the device ids of the
    // first run.
    TearDown();
    engine = std::make_shared<NVTSAudioEngine>();
    delegate = std::make_shared<TestDelegate>();
    SetUp();
    const std::vector<float> secondRun = runOnce();
    // Writes the samples and reads the file back, so the comparison covers the bytes on disk,
    // header included.
    auto bytes = [&](const std::string& name, const std::vector<float>& stereo) {
        writeWav(file(name), stereo);
        std::ifstream in(file(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string first = bytes("mixes-run1.wav", firstRun);
    const std::string second = bytes("mixes-run2.wav", secondRun);
    // The bound is 44 + 192000 - 1 = 192043, so the file must hold at least the full half second.
    // Two empty runs would otherwise count as identical.
    EXPECT_GT(first.size(), 44u + 2 * 24000 * 4 - 1);
    // Used for the failure message alone. The form with four iterators stops at the shorter run,
    // so runs that differ just in length are reported at the end of the shorter one.
    const auto differ = std::mismatch(firstRun.begin(), firstRun.end(), secondRun.begin(), secondRun.end());
    EXPECT_TRUE(first == second) << "the runs differ from sample " << (differ.first - firstRun.begin()) << " of "
                                 << firstRun.size() << " (" << second.size() << " bytes against " << first.size()
                                 << "); both files are in " << folder.path();
}

}  // namespace
